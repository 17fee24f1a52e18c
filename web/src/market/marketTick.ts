// The one shape of a live quote row, whatever source it came from: the feed socket, the OMS
// event stream, a REST answer or a design-mode move.
import { OmsTick } from "./schemas";

export interface MarketTick {
  symbol: string;
  /** Every source sets it; "REG" when the source names none. */
  marketCode?: string;
  companyName?: string;
  sector?: string;
  lastPrice?: number;
  change?: number;
  changePercent?: number;
  totalVolume?: number;
  bidPrice?: number;
  bidVolume?: number;
  askPrice?: number;
  askVolume?: number;
  high?: number;
  low?: number;
  open?: number;
  close?: number;
  average?: number;
  /** "HALTED" or "OPN" from the feed; the OMS's own texts from its ticks. */
  state?: string;
  flags?: unknown[];
}

/** Quote rows by upper-cased symbol. */
export type QuoteMap = ReadonlyMap<string, MarketTick>;
export type TickMap = Map<string, MarketTick>;

/**
 * An OMS tick in the one shape, holding only the fields the source carried, or null when
 * the source is no object or names no symbol.
 */
export function normalizeMarketTick(source: unknown, marketCode?: string | null): MarketTick | null {
  const parsed = OmsTick.safeParse(source);
  if (!parsed.success) return null;
  const { symbol, marketCode: own, ...fields } = parsed.data;
  if (symbol === undefined || symbol === "") return null;
  return { symbol, marketCode: own ?? (typeof marketCode === "string" && marketCode !== "" ? marketCode : "REG"), ...fields };
}

/** Merges the source into the map; true when it was a tick. */
export function mergeMarketTick(map: TickMap, source: unknown, marketCode?: string | null): boolean {
  const tick = normalizeMarketTick(source, marketCode);
  if (!tick) return false;
  const old = map.get(tick.symbol);
  map.set(tick.symbol, old ? { ...old, ...tick } : tick);
  return true;
}
