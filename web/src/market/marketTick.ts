// OMS market ticks arrive in many spellings; this is the one shape the views read.
import { finiteNumber, isRecord } from "./numbers";

export interface MarketTick {
  symbol: string;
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
  state?: string;
  flags?: unknown[];
}

export type TickMap = Map<string, MarketTick>;

type NumberField =
  | "lastPrice"
  | "change"
  | "changePercent"
  | "totalVolume"
  | "bidPrice"
  | "bidVolume"
  | "askPrice"
  | "askVolume"
  | "high"
  | "low"
  | "open"
  | "close"
  | "average";
type TextField = "companyName" | "sector" | "state";

// Field, then its spellings in the order they are tried.
const NUMBER_ALIASES: [NumberField, string[]][] = [
  ["lastPrice", ["lastPrice", "last", "ltp", "LTP", "close"]],
  ["change", ["change", "Change"]],
  ["changePercent", ["changePercent", "changePct", "pctChange", "%Change"]],
  ["totalVolume", ["totalVolume", "volume", "Volume", "totalVol"]],
  ["bidPrice", ["bidPrice", "bid", "buyPrice", "Buy"]],
  ["bidVolume", ["bidVolume", "buyVolume", "buyVol"]],
  ["askPrice", ["askPrice", "ask", "sellPrice", "Sell"]],
  ["askVolume", ["askVolume", "sellVolume", "sellVol"]],
  ["high", ["high", "High"]],
  ["low", ["low", "Low"]],
  ["open", ["open", "Open"]],
  ["close", ["close", "Close"]],
  ["average", ["average", "avg", "Average"]],
];
const TEXT_ALIASES: [TextField, string[]][] = [
  ["companyName", ["companyName", "name"]],
  ["sector", ["sector"]],
  ["state", ["state", "status"]],
];

/** Longest symbol taken from the OMS; anything longer is not a symbol. */
export const MAX_TICK_SYMBOL_LENGTH = 64;

function has(source: Record<string, unknown>, key: string): boolean {
  if (!Object.prototype.hasOwnProperty.call(source, key)) return false;
  const v = source[key];
  return v !== undefined && v !== null && v !== "";
}

function textOf(value: unknown): string {
  return typeof value === "string" ? value : String(value);
}

function firstText(source: Record<string, unknown>, keys: string[]): string | undefined {
  for (const k of keys) if (has(source, k)) return textOf(source[k]);
  return undefined;
}

/** The object's own keys overlaid by those of its `data` object. */
function flatten(source: Record<string, unknown>): Record<string, unknown> {
  return isRecord(source.data) ? { ...source, ...source.data } : source;
}

/** A tick in the one shape, or null when the source is no object or names no symbol. */
export function normalizeMarketTick(source: unknown, marketCode?: string | null): MarketTick | null {
  if (!isRecord(source)) return null;
  const src = flatten(source);
  const rawSymbol = firstText(src, ["symbol", "Symbol"]);
  if (rawSymbol === undefined) return null;
  const symbol = rawSymbol.toUpperCase();
  if (symbol === "" || symbol.length > MAX_TICK_SYMBOL_LENGTH) return null;
  const tick: MarketTick = {
    symbol,
    marketCode: firstText(src, ["marketCode", "market"]) ?? (typeof marketCode === "string" && marketCode !== "" ? marketCode : "REG"),
  };
  for (const [field, keys] of TEXT_ALIASES) {
    const v = firstText(src, keys);
    if (v !== undefined) tick[field] = v;
  }
  for (const [field, keys] of NUMBER_ALIASES) {
    for (const k of keys) {
      if (!has(src, k)) continue;
      const n = finiteNumber(src[k]);
      if (n === undefined) continue;
      tick[field] = n;
      break;
    }
  }
  if (Array.isArray(src.flags)) tick.flags = src.flags.slice();
  return tick;
}

/** Merges the source into the map; true when it was a tick. */
export function mergeMarketTick(map: TickMap, source: unknown, marketCode?: string | null): boolean {
  const tick = normalizeMarketTick(source, marketCode);
  if (!tick) return false;
  const old = map.get(tick.symbol);
  map.set(tick.symbol, old ? { ...old, ...tick } : tick);
  return true;
}
