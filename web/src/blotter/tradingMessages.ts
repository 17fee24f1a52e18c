// The messages of the "engine-trading" stream and what each does to the blotter and the
// stream's state.
import type { AppState } from "../app/store";
import { mapEngineOrderToRow, type EngineOrderRow } from "../services";
import { given, isRecord, present } from "../services/values";
import { newestFirst } from "./newestFirst";
import { tradingMessageSchema, type TradingMessage } from "./schema";

export interface TradingStore {
  stateRef: { readonly current: AppState };
  patch: (changes: Partial<AppState>) => void;
  resetSession: () => void;
}

export interface TradingContext extends TradingStore {
  /** The resume point handed to the next stream start; kept across restarts. */
  cursor: { current: number | null };
  isUat: () => boolean;
}

export const TRADING_EVENT = "engine-trading";

/**
 * A cursor the start command can take back: a non-negative integer, or its decimal text.
 * Anything else would make every later start reject, so it never becomes the resume point.
 */
export function resumableCursor(value: unknown): number | null {
  if (typeof value === "number") return Number.isSafeInteger(value) && value >= 0 ? value : null;
  if (typeof value === "string" && /^\d+$/.test(value)) {
    const n = Number(value);
    return Number.isSafeInteger(n) ? n : null;
  }
  return null;
}

function keepCursor(ctx: TradingContext, value: unknown): void {
  if (!given(value)) return;
  const cursor = resumableCursor(value);
  if (cursor !== null) ctx.cursor.current = cursor;
}

function cursorState(value: unknown): string | number | null {
  return typeof value === "number" || typeof value === "string" ? value : null;
}

const idText = (row: EngineOrderRow): string | null => (given(row.order_id) ? String(row.order_id) : null);

/** The blotter with one order applied: replaced where it stands, else put first. */
export function applyOrderRow<T>(blotter: readonly T[], row: EngineOrderRow): (T | EngineOrderRow)[] {
  const id = idText(row);
  // An order without an id cannot be matched, so it is never merged into another one.
  const at = id === null ? -1 : blotter.findIndex((r) => isRecord(r) && given(r.order_id) && String(r.order_id) === id);
  if (at < 0) return [row, ...blotter];
  const next: (T | EngineOrderRow)[] = blotter.slice();
  next[at] = row;
  return next;
}

export interface MessageKind {
  type: TradingMessage["type"];
  /** The bridge's status word ("open", "closed", …); null for the engine's own messages. */
  status: string | null;
}

/**
 * What a stream message is. The bridge's "error" status and the engine's "error" message
 * stay apart: only the first ends the stream.
 */
export function messageKind(payload: unknown): MessageKind | null {
  const message = tradingMessageSchema.parse(payload);
  if (!message) return null;
  return { type: message.type, status: message.type === "WS_STATUS" ? message.status : null };
}

/** The order id an order message carries, as text; else null. */
export function orderMessageId(payload: unknown): string | null {
  if (!isRecord(payload) || payload.type !== "order" || !isRecord(payload.order)) return null;
  const id = payload.order.order_id;
  return given(id) ? String(id) : null;
}

/**
 * The blotter after a reload: the engine's list, except the orders the stream changed
 * while the list was on its way, which are fresher than the list.
 */
export function mergeReload<T>(fetched: readonly T[], current: readonly T[], touched: ReadonlySet<string>): T[] {
  const idOf = (r: unknown) => (isRecord(r) && given(r.order_id) ? String(r.order_id) : null);
  const fresh = current.filter((r) => {
    const id = idOf(r);
    return id !== null && touched.has(id);
  });
  const freshIds = new Set(fresh.map(idOf));
  return newestFirst([...fresh, ...fetched.filter((r) => !freshIds.has(idOf(r)))]);
}

export type StreamChange = { replace: EngineOrderRow[] } | { apply: (rows: readonly unknown[]) => unknown[] };

/** What a stream message does to a list of engine orders: a snapshot replaces it, an order updates it. */
export function followStream(payload: unknown): StreamChange | null {
  const message = tradingMessageSchema.parse(payload);
  if (message?.type === "snapshot") {
    return { replace: newestFirst(message.orders.map(mapEngineOrderToRow).filter((r): r is EngineOrderRow => r !== null)) };
  }
  if (message?.type !== "order" || !given(message.order)) return null;
  const row = mapEngineOrderToRow(message.order);
  return row ? { apply: (rows) => applyOrderRow(rows, row) } : null;
}

export function handleTradingMessage(payload: unknown, ctx: TradingContext): void {
  const message = tradingMessageSchema.parse(payload);
  if (!message) return;
  const { patch } = ctx;
  switch (message.type) {
    case "WS_STATUS":
      patch({ tradingWsStatus: message.status, tradingWsError: message.error });
      return;
    case "snapshot": {
      keepCursor(ctx, message.cursor);
      const rows = message.orders.map(mapEngineOrderToRow).filter((r): r is EngineOrderRow => r !== null);
      patch({ blotterOrders: newestFirst(rows), tradingCursor: cursorState(message.cursor), tradingWsStatus: "open" });
      return;
    }
    case "order": {
      if (!given(message.order)) return;
      keepCursor(ctx, message.cursor);
      const row = mapEngineOrderToRow(message.order);
      if (!row) return;
      // The live blotter, so that back-to-back messages each see the one before.
      const blotter = ctx.stateRef.current.blotterOrders;
      patch({
        blotterOrders: applyOrderRow(blotter, row),
        tradingCursor: given(message.cursor) ? cursorState(message.cursor) : ctx.cursor.current,
      });
      return;
    }
    case "ack": {
      const id = [message.command_id, message.order_id].find(present);
      patch({ lastCommandId: id === undefined ? null : String(id) });
      return;
    }
    case "error": {
      const text = message.error ?? null;
      patch({
        tradingWsError: text ?? "trading socket error",
        workspaceNotice: { text: `Trading WS: ${text ?? "error"}`, tone: "warn" },
      });
      return;
    }
    case "session_end":
      if (ctx.isUat()) {
        patch({ tradingWsStatus: "session_end" });
        return;
      }
      patch({ tradingWsStatus: "session_end", tradable: false, liveEnabled: false });
      if (message.error === "unauthenticated") ctx.resetSession();
      return;
  }
}
