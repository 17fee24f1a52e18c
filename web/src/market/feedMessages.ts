// The feed's three messages (quote, trade, halt) as updates, and how an update folds into
// the quote row of its symbol. Prices arrive in ticks of 1/10,000.
import { TICKS_PER_UNIT } from "../services";
import { finiteNumber, isRecord, round4 } from "./numbers";

/** Longest symbol taken from a peer; anything longer is not a symbol. */
export const MAX_SYMBOL_LENGTH = 64;

export type FeedUpdateType = "quote" | "trade" | "halt";

export interface FeedUpdate {
  type: FeedUpdateType;
  symbol: string;
  marketCode: string;
  bidPrice?: number;
  askPrice?: number;
  bidVolume?: number;
  askVolume?: number;
  lastPrice?: number;
  tradeQty?: number;
  state?: "HALTED" | "OPN";
  ts?: unknown;
}

/** The live row of one symbol; a field is absent until a message sets it. */
export interface FeedQuote {
  symbol: string;
  marketCode: string;
  lastPrice?: number;
  bidPrice?: number;
  askPrice?: number;
  bidVolume?: number;
  askVolume?: number;
  open?: number;
  high?: number;
  low?: number;
  change?: number;
  changePercent?: number;
  average?: number;
  totalVolume?: number;
  state?: string;
}

/** Ticks as a price, or undefined for nothing, an empty text or a non-number. */
export function ticksToPrice(value: unknown): number | undefined {
  const n = finiteNumber(value);
  return n === undefined ? undefined : n / TICKS_PER_UNIT;
}

function symbolOf(value: unknown): string {
  if (value === undefined || value === null) return "";
  const text = String(value).trim().toUpperCase();
  return text.length > MAX_SYMBOL_LENGTH ? "" : text;
}

/** One feed message as an update for the hook's market, or null when it is not one. */
export function normalizeFeedMessage(message: unknown, marketCode?: string | null): FeedUpdate | null {
  if (!isRecord(message)) return null;
  const type = message.type === undefined || message.type === null ? "" : String(message.type).toLowerCase();
  const symbol = symbolOf(message.symbol);
  if (symbol === "") return null;
  const market = typeof marketCode === "string" && marketCode !== "" ? marketCode : "REG";
  const base = { symbol, marketCode: market, ts: message.ts };
  switch (type) {
    case "quote": {
      const update: FeedUpdate = { type: "quote", ...base };
      const bid = ticksToPrice(message.bid_ticks);
      const ask = ticksToPrice(message.ask_ticks);
      if (bid !== undefined) update.bidPrice = bid;
      if (ask !== undefined) update.askPrice = ask;
      const mid = bid !== undefined && ask !== undefined ? round4((bid + ask) / 2) : (bid ?? ask);
      if (mid !== undefined) update.lastPrice = mid;
      // A volume that is not a number is no volume at all.
      const bidQty = finiteNumber(message.bid_qty);
      const askQty = finiteNumber(message.ask_qty);
      if (bidQty !== undefined) update.bidVolume = bidQty;
      if (askQty !== undefined) update.askVolume = askQty;
      return update;
    }
    case "trade": {
      const update: FeedUpdate = { type: "trade", ...base, tradeQty: finiteNumber(message.qty) ?? 0 };
      const price = ticksToPrice(message.price_ticks);
      if (price !== undefined) update.lastPrice = price;
      return update;
    }
    case "halt":
      return { type: "halt", ...base, state: message.halted ? "HALTED" : "OPN" };
    default:
      return null;
  }
}

/** The row after one update: a new object; the old row is left as it was. */
export function mergeFeedUpdate(row: FeedQuote | null | undefined, update: FeedUpdate): FeedQuote {
  if (!update || !update.symbol) return row as FeedQuote;
  const base: FeedQuote = row ?? { symbol: update.symbol, marketCode: update.marketCode || "REG" };
  const next: FeedQuote = { ...base, marketCode: update.marketCode || base.marketCode || "REG" };
  switch (update.type) {
    case "halt":
      if (update.state !== undefined) next.state = update.state;
      return next;
    case "trade": {
      const p = update.lastPrice;
      if (p !== undefined) {
        next.lastPrice = p;
        next.high = Math.max(base.high ?? p, p);
        next.low = Math.min(base.low ?? p, p);
        const open = base.open ?? p;
        next.open = open;
        next.change = round4(p - open);
        next.changePercent = open === 0 ? 0 : round4(((p - open) / open) * 100);
        next.average = round4(((base.average ?? p) + p) / 2);
      }
      const qty = update.tradeQty ?? 0;
      if (qty !== 0) next.totalVolume = (base.totalVolume ?? 0) + qty;
      return next;
    }
    case "quote":
      if (update.bidPrice !== undefined) next.bidPrice = update.bidPrice;
      if (update.askPrice !== undefined) next.askPrice = update.askPrice;
      if (update.bidVolume !== undefined) next.bidVolume = update.bidVolume;
      if (update.askVolume !== undefined) next.askVolume = update.askVolume;
      // Trades, once seen, own the last price.
      if (base.lastPrice === undefined && update.lastPrice !== undefined) next.lastPrice = update.lastPrice;
      return next;
    default:
      return next;
  }
}
