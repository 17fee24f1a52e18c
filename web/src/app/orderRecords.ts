// The records the order windows and Market Watch keep in the application state: the watch
// selection, the open Order Ticket and the open action window. Types and readers only, so
// the store can carry them without reaching the views that make them.
import { isRecord } from "../services/values";

/** A price as a view showed it: a display text ("1,270.00", "—") or a number; null when cleared. */
export type SelectionPrice = string | number | null | undefined;

export interface WatchSelection {
  symbol: string;
  market: string;
  // Absent when the row had none (a record read back from storage lacks the key).
  buy?: SelectionPrice;
  sell?: SelectionPrice;
  last?: SelectionPrice;
}

export type SideKey = "BUY" | "SELL" | "SHORT";

export interface OrderTicketRequest {
  symbol: string;
  side: SideKey;
  marketCode: string;
  suggestPrice: string;
}

export type OrderActionType = "bunch" | "amend" | "cancel";

export interface OrderActionRequest {
  type: OrderActionType;
}

/** A price as the selection keeps it; a value of any other kind is no price. */
export function selectionPrice(value: unknown): SelectionPrice {
  return typeof value === "string" || typeof value === "number" || value === null ? value : undefined;
}

/** A selection another window recorded, or null when the record holds none. */
export function readWatchSelection(value: unknown): WatchSelection | null {
  if (!isRecord(value)) return null;
  const symbol = value.symbol === undefined || value.symbol === null ? "" : String(value.symbol);
  return {
    symbol,
    market: typeof value.market === "string" ? value.market : "",
    buy: selectionPrice(value.buy),
    sell: selectionPrice(value.sell),
    last: selectionPrice(value.last),
  };
}

const isSide = (v: unknown): v is SideKey => v === "BUY" || v === "SELL" || v === "SHORT";

/** A ticket another window recorded; null without a known side. */
export function readOrderTicket(value: unknown): OrderTicketRequest | null {
  if (!isRecord(value) || !isSide(value.side)) return null;
  return {
    symbol: typeof value.symbol === "string" ? value.symbol : String(value.symbol ?? ""),
    side: value.side,
    marketCode: typeof value.marketCode === "string" ? value.marketCode : "",
    suggestPrice: typeof value.suggestPrice === "string" ? value.suggestPrice : "",
  };
}

export function isOrderActionType(v: unknown): v is OrderActionType {
  return v === "bunch" || v === "amend" || v === "cancel";
}

/** An action window request another window recorded; null without a known type. */
export function readOrderAction(value: unknown): OrderActionRequest | null {
  return isRecord(value) && isOrderActionType(value.type) ? { type: value.type } : null;
}
