// The main workspace's side of undocked windows: the shared list of panels that live in
// other windows and the requests that hand a panel back. The windows themselves come
// later; until then undocking keeps the panel in the page as an in-app floating group.
import { readLocal, writeLocal } from "../services/storage";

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

/** True when a window holding the panel was found and focused; no such windows yet. */
export async function focusUndockedPanel(_panelId: string): Promise<boolean> {
  return false;
}

/** Moves a panel out to a window of its own; no windows yet, so it stays in the page. */
export async function undockPanel(_request: UndockRequest): Promise<UndockResult> {
  return { mode: "in-app" };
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

export type SessionSnapshot = Record<(typeof SNAPSHOT_KEYS)[number], unknown> & Record<string, unknown>;

/** The part of the application state a new window starts from, plus the opener's extras. */
export function sessionSnapshot(state: Record<string, unknown>, extra: Record<string, unknown> = {}): SessionSnapshot {
  const out: Record<string, unknown> = {};
  for (const key of SNAPSHOT_KEYS) out[key] = state[key];
  return { ...out, ...extra } as SessionSnapshot;
}
