// The feed's three messages (quote, trade, halt) as updates, and how an update folds into
// the quote row of its symbol. Prices arrive in ticks of 1/10,000.
import { TICKS_PER_UNIT } from "../services";
import type { MarketTick } from "./marketTick";
import { MAX_SYMBOL_LENGTH } from "./limits";
import { finiteNumber } from "../services/values";
import { round4 } from "./numbers";
import { FeedFrame } from "./schemas";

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

/** Ticks as a price, or undefined for nothing, an empty text or a non-number. */
export function ticksToPrice(value: unknown): number | undefined {
  const n = finiteNumber(value);
  return n === undefined ? undefined : n / TICKS_PER_UNIT;
}

const price = (ticks: number | undefined) => (ticks === undefined ? undefined : ticks / TICKS_PER_UNIT);

/** One feed message as an update for the hook's market, or null when it is not one. */
export function normalizeFeedMessage(message: unknown, marketCode?: string | null): FeedUpdate | null {
  const parsed = FeedFrame.safeParse(message);
  if (!parsed.success) return null;
  const frame = parsed.data;
  const symbol = (frame.symbol ?? "").trim().toUpperCase();
  if (symbol === "" || symbol.length > MAX_SYMBOL_LENGTH) return null;
  const market = typeof marketCode === "string" && marketCode !== "" ? marketCode : "REG";
  const base = { symbol, marketCode: market, ts: frame.ts };
  switch ((frame.type ?? "").toLowerCase()) {
    case "quote": {
      const update: FeedUpdate = { type: "quote", ...base };
      const bid = price(frame.bid_ticks);
      const ask = price(frame.ask_ticks);
      if (bid !== undefined) update.bidPrice = bid;
      if (ask !== undefined) update.askPrice = ask;
      const mid = bid !== undefined && ask !== undefined ? round4((bid + ask) / 2) : (bid ?? ask);
      if (mid !== undefined) update.lastPrice = mid;
      // A volume that is not a number is no volume at all.
      if (frame.bid_qty !== undefined) update.bidVolume = frame.bid_qty;
      if (frame.ask_qty !== undefined) update.askVolume = frame.ask_qty;
      return update;
    }
    case "trade": {
      const update: FeedUpdate = { type: "trade", ...base, tradeQty: frame.qty ?? 0 };
      const last = price(frame.price_ticks);
      if (last !== undefined) update.lastPrice = last;
      return update;
    }
    case "halt":
      return { type: "halt", ...base, state: frame.halted ? "HALTED" : "OPN" };
    default:
      return null;
  }
}

/** The row after one update: a new object; the old row is left as it was. */
export function mergeFeedUpdate(row: MarketTick | null | undefined, update: FeedUpdate): MarketTick {
  const base: MarketTick = row ?? { symbol: update.symbol, marketCode: update.marketCode || "REG" };
  if (!update.symbol) return base;
  const next: MarketTick = { ...base, marketCode: update.marketCode || base.marketCode || "REG" };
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
