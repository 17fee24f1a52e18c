// The Market Watch selection that seeds every order window, and the price a new order
// starts from.
import { isRecord, textOf } from "../services/values";

export interface WatchSelection {
  symbol: string;
  market: string;
  buy: unknown;
  sell: unknown;
  last: unknown;
}

export type SideKey = "BUY" | "SELL" | "SHORT";

export const SIDE_WORDS: Record<SideKey, string> = { BUY: "Buy", SELL: "Sell", SHORT: "Short" };

function cellValue(row: Record<string, unknown>, key: string): unknown {
  const cells = isRecord(row.cells) ? row.cells : null;
  const cell = cells && isRecord(cells[key]) ? (cells[key] as Record<string, unknown>) : null;
  return cell && cell.value !== undefined ? cell.value : row[key];
}

/** A Market Watch row as the selection the order windows read. */
export function toWatchSelection(row: unknown): WatchSelection {
  const r = isRecord(row) ? row : {};
  const symbol = r.scrip === undefined || r.scrip === null ? "" : String(r.scrip);
  const market = typeof r.market === "string" && r.market !== "" ? r.market : "REG";
  return { symbol, market, buy: cellValue(r, "buy"), sell: cellValue(r, "sell"), last: r.last };
}

/** The selection's symbol, or "" when there is none. */
export function selectionSymbol(selection: unknown): string {
  if (!isRecord(selection)) return "";
  return textOf(selection.symbol) ?? "";
}

export function selectionMarket(selection: unknown): string {
  if (!isRecord(selection)) return "";
  return typeof selection.market === "string" ? selection.market : "";
}

/** A displayed price ("1,270.00", "—", 88.3) as the text a price field starts with. */
export function priceText(value: unknown): string {
  if (value === undefined || value === null) return "";
  const text = String(value);
  if (text === "" || text === "—") return "";
  const n = Number(text.replace(/,/g, ""));
  return Number.isFinite(n) ? String(n) : "";
}

/**
 * Buy takes the buy price, Sell and Short the sell price; a row without that price, or
 * any other side, takes the last price.
 */
export function suggestedPrice(selection: unknown, side: string): string {
  const s = isRecord(selection) ? selection : {};
  const own = side === "BUY" ? s.buy : side === "SELL" || side === "SHORT" ? s.sell : undefined;
  return priceText(own === undefined || own === null ? s.last : own);
}
