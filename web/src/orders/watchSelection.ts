// The Market Watch selection that seeds every order window, and the price a new order
// starts from.
import { selectionPrice, type SideKey, type WatchSelection } from "../app/orderRecords";
import { isRecord } from "../services/values";

export type { SideKey, WatchSelection } from "../app/orderRecords";

/** Where a selection stands: its symbol and market, either possibly unknown. */
export interface SelectionPlace {
  symbol?: string | null;
  market?: string | null;
}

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
  return {
    symbol,
    market,
    buy: selectionPrice(cellValue(r, "buy")),
    sell: selectionPrice(cellValue(r, "sell")),
    last: selectionPrice(r.last),
  };
}

/** The selection's symbol, or "" when there is none. */
export function selectionSymbol(selection: SelectionPlace | null): string {
  return selection?.symbol ?? "";
}

export function selectionMarket(selection: SelectionPlace | null): string {
  return selection?.market ?? "";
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
export function suggestedPrice(selection: Partial<Pick<WatchSelection, "buy" | "sell" | "last">> | null, side: string): string {
  const own = side === "BUY" ? selection?.buy : side === "SELL" || side === "SHORT" ? selection?.sell : undefined;
  return priceText(own === undefined || own === null ? selection?.last : own);
}
