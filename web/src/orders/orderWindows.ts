// The four order windows: their labels and titles, the record a window starts from, and
// how one is opened and closed. Order windows show in-app for now; the window mode is
// reported through the same events the host listens to, so an operating-system window
// can take over without the openers changing.
import type { AppState } from "../app/store";
import { readLocal, writeLocal } from "../services/storage";
import { currentLabel, loadWindowApi } from "../shell";

export type OrderWindowLabel = "order-ticket" | "bunch-order" | "change-order" | "cancel-order";
export type OrderActionType = "bunch" | "amend" | "cancel";

export const ORDER_WINDOW_TITLES: Record<OrderWindowLabel, string> = {
  "order-ticket": "Order Ticket",
  "bunch-order": "Bunch Order",
  "change-order": "Change Order",
  "cancel-order": "Cancel Order",
};

export const FLOAT_RECORD_PREFIX = "quillmoor.float.";
export const FLOAT_OS_OPENED_EVENT = "quillmoor:float-os-opened";
export const FLOAT_OPEN_EVENT = "quillmoor:float-open";
export const FLOAT_CLOSE_EVENT = "quillmoor:float-close";

export function isOrderWindowLabel(label: unknown): label is OrderWindowLabel {
  return typeof label === "string" && label in ORDER_WINDOW_TITLES;
}

export function orderWindowLabel(action: unknown): OrderWindowLabel | null {
  switch (action) {
    case "bunch":
      return "bunch-order";
    case "amend":
      return "change-order";
    case "cancel":
      return "cancel-order";
    default:
      return null;
  }
}

/** The part of the application state a new window starts from, plus the opener's extras. */
export function sessionSnapshot(state: AppState, extra: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    serverUrl: state.serverUrl,
    engineUrl: state.engineUrl,
    demoMode: state.demoMode,
    uatMode: state.uatMode,
    liveEnabled: state.liveEnabled,
    tradable: state.tradable,
    marketCode: state.marketCode,
    selectedAccountCode: state.selectedAccountCode,
    selectedClientCode: state.selectedClientCode,
    watchSelection: state.watchSelection,
    user: state.user,
    ...extra,
  };
}

/** The page query's "float" value: set in an undocked window's page, absent in `main`. */
export function floatKind(): string | null {
  try {
    const value = new URLSearchParams(window.location.search).get("float");
    return value ? value : null;
  } catch {
    return null;
  }
}

export function isFloatWindow(): boolean {
  return floatKind() !== null;
}

function send(name: string, detail: unknown): void {
  window.dispatchEvent(new CustomEvent(name, { detail }));
}

export interface OpenOrderWindowRequest {
  label: OrderWindowLabel;
  title?: string;
  payload: Record<string, unknown>;
}

/**
 * Records the window's starting state and shows it. Until order windows get windows of
 * their own this always falls back to the in-app dialog.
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
  send(FLOAT_OPEN_EVENT, { label, title, payload });
  return { mode: "in-app" };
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
  try {
    window.localStorage.removeItem(FLOAT_RECORD_PREFIX + label);
  } catch {
    // Storage failures are ignored.
  }
  if (currentLabel() === label) {
    loadWindowApi()
      .then(({ getCurrentWindow }) => getCurrentWindow().close())
      .catch(() => undefined);
  }
  send(FLOAT_CLOSE_EVENT, { label });
}
