// Undocked windows, for panels and for the order windows: the shared list of panels that
// live in other windows, the records a window starts from, and the requests that hand a
// panel back. The operating-system windows themselves come later; until then every open
// is answered "in-app" and the caller shows the content in this page.
import { floatParam } from "../app/screens";
import { isOrderWindowLabel, ORDER_WINDOW_TITLES, type OrderWindowLabel } from "./orderWindows";
import { readLocal, removeLocal, writeLocal } from "../services/storage";
import { currentLabel, loadWindowApi } from "../shell";

export const UNDOCKED_PANELS_KEY = "quillmoor.undockedPanels";
export const PANEL_FLOAT_GROUPS_KEY = "quillmoor.panelFloatGroups";
export const PANEL_DOCK_REQUEST_KEY = "quillmoor.panelDockRequest";
export const PANEL_DOCK_REQUEST_EVENT = "quillmoor:panel-dock-request";

export type DockDirection = "within" | "left" | "right" | "above" | "below";

export interface PanelDockRequest {
  panelId: string;
  at?: number;
  referencePanelId?: string | null;
  direction?: DockDirection | null;
  screenX?: number | null;
  screenY?: number | null;
}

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
  | { mode: "os"; groupId: string; attached: boolean; label: string }
  | { mode: "in-app" }
  | { mode: "error"; error: string };

function readList(key: string): string[] {
  const text = readLocal(key);
  if (!text) return [];
  try {
    const value: unknown = JSON.parse(text);
    return Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : [];
  } catch {
    return [];
  }
}

function readMap(key: string): Record<string, string> {
  const text = readLocal(key);
  if (!text) return {};
  try {
    const value: unknown = JSON.parse(text);
    return value && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, string>) : {};
  } catch {
    return {};
  }
}

export function undockedPanelIds(): Set<string> {
  return new Set(readList(UNDOCKED_PANELS_KEY));
}

export function clearUndockedPanels(): void {
  writeLocal(UNDOCKED_PANELS_KEY, "[]");
}

export function forgetUndocked(panelId: string): void {
  const list = readList(UNDOCKED_PANELS_KEY);
  if (list.includes(panelId)) writeLocal(UNDOCKED_PANELS_KEY, JSON.stringify(list.filter((id) => id !== panelId)));
  const map = readMap(PANEL_FLOAT_GROUPS_KEY);
  if (panelId in map) {
    delete map[panelId];
    writeLocal(PANEL_FLOAT_GROUPS_KEY, JSON.stringify(map));
  }
}

// The one place that would open an operating-system window. There are none yet, so the
// answer is always "in-app".
async function openOsWindow(_label: string, _title: string): Promise<{ mode: "in-app" }> {
  return { mode: "in-app" };
}

/** True when a window holding the panel was found and focused; no such windows yet. */
export async function focusUndockedPanel(_panelId: string): Promise<boolean> {
  return false;
}

/** Moves a panel out to a window of its own, or answers "in-app" when it stays here. */
export function undockPanel(request: UndockRequest): Promise<UndockResult> {
  return openOsWindow(`panel-${request.panelId}`, request.title ?? request.panelId);
}

export const FLOAT_RECORD_PREFIX = "quillmoor.float.";
export const FLOAT_OS_OPENED_EVENT = "quillmoor:float-os-opened";
export const FLOAT_OPEN_EVENT = "quillmoor:float-open";
export const FLOAT_CLOSE_EVENT = "quillmoor:float-close";

/** The page query's "float" value: set in an undocked window's page, absent in `main`. */
export function floatKind(): string | null {
  try {
    return floatParam(window.location.search);
  } catch {
    return null;
  }
}

export function isFloatWindow(): boolean {
  return floatKind() !== null;
}

function send(name: string, detail: unknown): void {
  try {
    window.dispatchEvent(new CustomEvent(name, { detail }));
  } catch {
    // No window to signal in.
  }
}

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
  try {
    writeLocal(FLOAT_RECORD_PREFIX + label, JSON.stringify({ ...payload, openedAt: Date.now() }));
  } catch {
    // A record that cannot be written (a cycle, say) only costs an OS window its start state.
  }
  const title = request.title || ORDER_WINDOW_TITLES[label];
  const result = await openOsWindow(label, title);
  if (result.mode === "in-app") send(FLOAT_OPEN_EVENT, { label, title, payload });
  return result;
}

/** The record an order window was opened with, or null. */
export function readOrderWindowRecord(label: OrderWindowLabel): Record<string, unknown> | null {
  const text = readLocal(FLOAT_RECORD_PREFIX + label);
  if (!text) return null;
  try {
    const value: unknown = JSON.parse(text);
    return value && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

/**
 * Forgets an order window's record, closes the window when this page is that window, and
 * tells this page's host it is gone.
 */
export function closeFloatWindow(label: OrderWindowLabel): void {
  removeLocal(FLOAT_RECORD_PREFIX + label);
  if (currentLabel() === label) {
    loadWindowApi()
      .then(({ getCurrentWindow }) => getCurrentWindow().close())
      .catch(() => undefined);
  }
  send(FLOAT_CLOSE_EVENT, { label });
}

/** Hands a panel back to the main window (the record carries `at`, so a repeat still signals). */
export function requestPanelDock(
  panelId: string,
  options: { referencePanelId?: string | null; direction?: DockDirection | null; screenX?: number | null; screenY?: number | null } | null = null,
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
  try {
    window.dispatchEvent(new CustomEvent(PANEL_DOCK_REQUEST_EVENT, { detail: record }));
  } catch {
    // No window to signal in.
  }
}

function asDockRequest(value: unknown): PanelDockRequest | null {
  if (!value || typeof value !== "object") return null;
  const r = value as PanelDockRequest;
  return typeof r.panelId === "string" && r.panelId !== "" ? r : null;
}

/** Dock requests from other windows (storage) and from this one (DOM event). */
export function onPanelDockRequest(handler: (request: PanelDockRequest) => void): () => void {
  const onStorage = (e: StorageEvent) => {
    if (e.key !== PANEL_DOCK_REQUEST_KEY || !e.newValue) return;
    try {
      const r = asDockRequest(JSON.parse(e.newValue));
      if (r) handler(r);
    } catch {
      // Not a request.
    }
  };
  const onEvent = (e: Event) => {
    const r = asDockRequest((e as CustomEvent).detail);
    if (r) handler(r);
  };
  window.addEventListener("storage", onStorage);
  window.addEventListener(PANEL_DOCK_REQUEST_EVENT, onEvent);
  return () => {
    window.removeEventListener("storage", onStorage);
    window.removeEventListener(PANEL_DOCK_REQUEST_EVENT, onEvent);
  };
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

/** The part of the application state a new window starts from, plus the opener's extras. */
export function sessionSnapshot(state: { readonly [K in SnapshotKey]?: unknown }, extra: Record<string, unknown> = {}): SessionSnapshot {
  const out: Record<string, unknown> = {};
  for (const key of SNAPSHOT_KEYS) out[key] = state[key];
  return { ...out, ...extra } as SessionSnapshot;
}
