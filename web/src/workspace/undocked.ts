// Undocked windows, for panels and for the order windows: the shared list of panels that
// live in other windows, the records a window starts from, the signals that attach a
// panel to a group window and hand one back, and the operating-system windows themselves.
import { floatParam } from "../app/screens";
import { isOrderWindowLabel, ORDER_WINDOW_TITLES, type OrderWindowLabel } from "./orderWindows";
import { jsonRecord, parsed } from "../lib/schema";
import { writeLocal } from "../services/storage";
import { currentLabel, loadWindowApi } from "../shell";
import {
  activeFloatGroup,
  forgetUndocked,
  groupLabel,
  groupTitle,
  markUndocked,
  newGroupId,
  normalisePanels,
  panelGroup,
  panelLabel,
  readFloatRecord,
  readJson,
  recordKey,
  removeFloatRecord,
  sendEvent,
  setActiveFloatGroup,
  updateFloatGroupRecord,
  withPanelLast,
  writeJson,
  type FloatPanel,
} from "./records";
import { floatGroupAttachSchema, panelDockRequestSchema, type DockDirection, type PanelDockRequest } from "./schema";
import { findWindowSafe, inShell, openFloatLabels, openShellWindow } from "./shellWindow";

export {
  clearUndockedPanels,
  forgetUndocked,
  markUndocked,
  undockedPanelIds,
  activeFloatGroup,
  setActiveFloatGroup,
  updateFloatGroupRecord,
  groupLabel,
  panelLabel,
  FLOAT_RECORD_PREFIX,
  UNDOCKED_PANELS_KEY,
  PANEL_FLOAT_GROUPS_KEY,
  ACTIVE_FLOAT_GROUP_KEY,
} from "./records";
export { inShell } from "./shellWindow";

export const PANEL_DOCK_REQUEST_KEY = "quillmoor.panelDockRequest";
export const PANEL_DOCK_REQUEST_EVENT = "quillmoor:panel-dock-request";
export const FLOAT_GROUP_ATTACH_KEY = "quillmoor.floatGroupAttach";
export const FLOAT_GROUP_ATTACH_EVENT = "quillmoor:float-group-attach";
export const FLOAT_OS_OPENED_EVENT = "quillmoor:float-os-opened";
export const FLOAT_OPEN_EVENT = "quillmoor:float-open";
export const FLOAT_CLOSE_EVENT = "quillmoor:float-close";

export type { DockDirection, PanelDockRequest } from "./schema";

export interface UndockRequest {
  panelId: string;
  title?: string;
  component?: string;
  payload?: unknown;
  width?: number;
  height?: number;
  forceNew?: boolean;
}

export type UndockResult =
  { mode: "os"; groupId: string; attached: boolean; label: string } | { mode: "in-app" } | { mode: "error"; error: string };

export interface FloatGroupAttach {
  groupId: string;
  panel: FloatPanel;
  at: number;
}

/** The page query's "float" value: set in an undocked window's page, absent in `main`. */
export function floatKind(): string | null {
  try {
    return floatParam(window.location.search);
  } catch {
    return null;
  }
}

/** The page query's "id" value. */
export function floatId(): string | null {
  try {
    const id = new URLSearchParams(window.location.search).get("id");
    return id ? id : null;
  } catch {
    return null;
  }
}

export function isFloatWindow(): boolean {
  return floatKind() !== null;
}

export function isGroupWindowPage(): boolean {
  return floatKind() === "group" && floatId() !== null;
}

const SNAPSHOT_KEYS = [
  "serverUrl",
  "engineUrl",
  "demoMode",
  "uatMode",
  "liveEnabled",
  "tradable",
  "marketCode",
  "selectedAccountCode",
  "selectedClientCode",
  "watchSelection",
  "user",
] as const;

type SnapshotKey = (typeof SNAPSHOT_KEYS)[number];
export type SessionSnapshot = Record<SnapshotKey, unknown> & Record<string, unknown>;

/** What a snapshot is taken from: the application state, or any record with its keys. */
export type SnapshotSource = { readonly [K in SnapshotKey]?: unknown };

/** The part of the application state a new window starts from, plus the opener's extras. */
export function sessionSnapshot(state: SnapshotSource, extra: Record<string, unknown> = {}): SessionSnapshot {
  const out: Record<string, unknown> = {};
  for (const key of SNAPSHOT_KEYS) out[key] = state[key];
  return { ...out, ...extra } as SessionSnapshot;
}

function snapshotOf(payload: unknown): Record<string, unknown> {
  const state = parsed(jsonRecord, payload);
  return state ? sessionSnapshot(state) : {};
}

const ORDER_SIZES: Record<OrderWindowLabel, [number, number]> = {
  "order-ticket": [440, 560],
  "bunch-order": [700, 620],
  "change-order": [460, 580],
  "cancel-order": [700, 560],
};

export interface OpenOrderWindowRequest {
  label: OrderWindowLabel;
  title?: string;
  payload: Record<string, unknown>;
}

/**
 * Records an order window's starting state and shows it: in a window of its own when one
 * opens, else as the in-app dialog this page's host draws.
 */
export async function openOrderWindow(request: OpenOrderWindowRequest): Promise<{ mode: "os" | "in-app" }> {
  const { label, payload } = request;
  if (!isOrderWindowLabel(label)) throw new Error(`Unknown float window: ${String(label)}`);
  writeJson(recordKey(label), { ...payload, openedAt: Date.now() });
  const title = request.title || ORDER_WINDOW_TITLES[label];
  if (inShell()) {
    try {
      const [width, height] = ORDER_SIZES[label];
      await openShellWindow(label, { title: ORDER_WINDOW_TITLES[label], width, height, kind: label }, title);
      sendEvent(FLOAT_OS_OPENED_EVENT, { label });
      return { mode: "os" };
    } catch (error) {
      console.warn("Child float window failed, using in-app float", error);
    }
  }
  sendEvent(FLOAT_OPEN_EVENT, { label, title, payload });
  return { mode: "in-app" };
}

/** The record an order window was opened with, or null. */
export function readOrderWindowRecord(label: OrderWindowLabel): Record<string, unknown> | null {
  return readFloatRecord(label);
}

/** Moves a panel out to a group window, or answers "in-app" when it stays here. */
export async function undockPanel(request: UndockRequest): Promise<UndockResult> {
  const { panelId, payload, width = 720, height = 480, forceNew = false } = request;
  const panel: FloatPanel = { id: panelId, title: request.title || panelId, component: request.component || panelId };
  const snapshot = snapshotOf(payload);

  const active = !forceNew && inShell() ? activeFloatGroup() : null;
  if (active && (await findWindowSafe(groupLabel(active)))) {
    const panels = withPanelLast(normalisePanels(readFloatRecord(groupLabel(active))?.panels), panel);
    const title = groupTitle(panels);
    updateFloatGroupRecord(active, { ...snapshot, panels, activePanelId: panel.id, title });
    attachPanelToFloatGroup(active, panel);
    try {
      const win = await findWindowSafe(groupLabel(active));
      await win?.setFocus();
      await win?.setTitle(title);
    } catch {
      // The attach already reached the window; focus is a courtesy.
    }
    return { mode: "os", groupId: active, attached: true, label: groupLabel(active) };
  }

  const gid = newGroupId();
  const label = groupLabel(gid);
  writeJson(recordKey(label), {
    kind: "group",
    groupId: gid,
    title: panel.title,
    panels: [panel],
    activePanelId: panel.id,
    ...snapshot,
    openedAt: Date.now(),
  });
  markUndocked(panelId, gid);
  setActiveFloatGroup(gid);

  if (!inShell()) {
    forgetUndocked(panelId);
    removeFloatRecord(label);
    return { mode: "in-app" };
  }
  try {
    await openShellWindow(label, { title: panel.title, width, height, kind: "group", query: { id: gid } }, panel.title);
    return { mode: "os", groupId: gid, attached: false, label };
  } catch (error) {
    console.warn("Group float window failed", error);
    forgetUndocked(panelId);
    removeFloatRecord(label);
    return { mode: "error", error: error instanceof Error ? error.message : String(error) };
  }
}

/** Forgets a window's records and closes it. */
export function closeFloatWindow(label: string): void {
  if (label.startsWith("group-")) {
    const gid = label.slice("group-".length);
    for (const p of normalisePanels(readFloatRecord(label)?.panels)) forgetUndocked(p.id);
    if (activeFloatGroup() === gid) setActiveFloatGroup(null);
  }
  removeFloatRecord(label);
  if (label.startsWith("panel-")) forgetUndocked(label.slice("panel-".length));
  if (inShell()) {
    void (async () => {
      try {
        if (currentLabel() === label) {
          const { getCurrentWindow } = await loadWindowApi();
          await getCurrentWindow().close();
        } else {
          await (await findWindowSafe(label))?.close();
        }
      } catch {
        // Already gone.
      }
    })();
  }
  sendEvent(FLOAT_CLOSE_EVENT, { label });
}

/**
 * Closes every window the page opened for a session (orders, panels, groups): they show
 * what that session held and go with it. The drag ghost belongs to no session.
 */
export async function closeSessionWindows(): Promise<void> {
  let labels: string[];
  try {
    labels = await openFloatLabels();
  } catch {
    return;
  }
  for (const label of labels) if (label !== "tab-drag-ghost") closeFloatWindow(label);
}

export async function focusFloatGroup(gid: string): Promise<boolean> {
  if (!inShell() || !gid) return false;
  const win = await findWindowSafe(groupLabel(gid));
  if (!win) return false;
  try {
    await win.setFocus();
  } catch {
    return false;
  }
  setActiveFloatGroup(gid);
  return true;
}

/** True when a window holding the panel was found and focused. */
export async function focusUndockedPanel(panelId: string): Promise<boolean> {
  if (!inShell()) return false;
  const gid = panelGroup(panelId);
  if (gid && (await focusFloatGroup(gid))) return true;
  const win = await findWindowSafe(panelLabel(panelId));
  if (!win) return false;
  try {
    await win.setFocus();
    return true;
  } catch {
    return false;
  }
}

/** Hands a panel back to the main window (the record carries `at`, so a repeat still signals). */
export function requestPanelDock(
  panelId: string,
  options: {
    referencePanelId?: string | null;
    direction?: DockDirection | null;
    screenX?: number | null;
    screenY?: number | null;
  } | null = null,
): void {
  forgetUndocked(panelId);
  const record: PanelDockRequest = {
    panelId,
    at: Date.now(),
    referencePanelId: options?.referencePanelId ?? null,
    direction: options?.direction ?? null,
    screenX: options?.screenX ?? null,
    screenY: options?.screenY ?? null,
  };
  writeLocal(PANEL_DOCK_REQUEST_KEY, JSON.stringify(record));
  sendEvent(PANEL_DOCK_REQUEST_EVENT, record);
}

/** Listens to a signal sent both through storage (other windows) and as a DOM event (this one). */
function onSignal(key: string, event: string, handler: (value: unknown) => void): () => void {
  const onStorage = (e: StorageEvent) => {
    if (e.key !== key || !e.newValue) return;
    try {
      handler(JSON.parse(e.newValue));
    } catch {
      // Not a record.
    }
  };
  const onEvent = (e: Event) => handler((e as CustomEvent).detail);
  window.addEventListener("storage", onStorage);
  window.addEventListener(event, onEvent);
  return () => {
    window.removeEventListener("storage", onStorage);
    window.removeEventListener(event, onEvent);
  };
}

/** Dock requests from other windows (storage) and from this one (DOM event). */
export function onPanelDockRequest(handler: (request: PanelDockRequest) => void): () => void {
  return onSignal(PANEL_DOCK_REQUEST_KEY, PANEL_DOCK_REQUEST_EVENT, (value) => {
    const r = parsed(panelDockRequestSchema, value);
    if (r) handler(r);
  });
}

/** Tells a group window to show a panel. */
export function attachPanelToFloatGroup(gid: string, panel: FloatPanel): void {
  if (!gid || !panel?.id) return;
  markUndocked(panel.id, gid);
  const record: FloatGroupAttach = { groupId: gid, panel, at: Date.now() };
  writeJson(FLOAT_GROUP_ATTACH_KEY, record);
  sendEvent(FLOAT_GROUP_ATTACH_EVENT, record);
}

export function onFloatGroupAttach(gid: string, handler: (panel: FloatPanel) => void): () => void {
  return onSignal(FLOAT_GROUP_ATTACH_KEY, FLOAT_GROUP_ATTACH_EVENT, (value) => {
    const r = parsed(floatGroupAttachSchema, value);
    if (r?.groupId !== gid) return;
    const [panel] = normalisePanels([r.panel]);
    if (panel) handler(panel);
  });
}

/** The last attach record, for a window that was not listening when it was written. */
export function lastFloatGroupAttach(): unknown {
  return readJson(FLOAT_GROUP_ATTACH_KEY);
}
