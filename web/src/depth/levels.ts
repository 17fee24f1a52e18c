// The order book of a market detail record: its level lists in their several spellings,
// the rows of both depth tables, the totals strip and the illustrative ladder used where
// no real book is at hand.
import { formatNumber } from "../format";
import { round4 } from "../market/numbers";
import { finiteNumber, given, isRecord, textOf } from "../services/values";
import { price2, volume } from "../market/cellFormats";
import { sortByNumber } from "../market/sorting";

export interface DepthLevel {
  price: number;
  quantity: number;
  orderCount: number;
  flag: string;
}

export interface DepthRow {
  id: string;
  buyFlag: string;
  buyVol: string;
  buyPrice: string;
  sellPrice: string;
  sellVol: string;
  sellFlag: string;
}

export interface DepthSummary {
  lowerLock: string;
  buyVol: string;
  buyAvg: string;
  sellAvg: string;
  sellVol: string;
  upperCap: string;
}

export const MIN_DEPTH_ROWS = 8;

// The first of the keys whose value is given; an empty text counts, and then reads as 0.
function firstGiven(source: Record<string, unknown>, keys: readonly string[]): unknown {
  return keys.map((key) => source[key]).find(given);
}

// Junk where a number belongs reads as 0, never NaN.
const firstNumber = (source: Record<string, unknown>, keys: readonly string[]) => finiteNumber(firstGiven(source, keys)) ?? 0;

export function normalizeLevel(level: unknown): DepthLevel {
  const l = isRecord(level) ? level : {};
  const own = l.flag;
  const flags = l.flags;
  const flag = textOf(own) ?? (Array.isArray(flags) && given(flags[0]) ? String(flags[0]) : "");
  return {
    price: firstNumber(l, ["price", "Price"]),
    quantity: firstNumber(l, ["quantity", "volume", "qty", "Volume"]),
    orderCount: firstNumber(l, ["orderCount", "orders", "count"]),
    flag,
  };
}

type Side = "buy" | "sell";

// Per source: the keys of each side, the first given one being used.
const SOURCES: [string, Record<Side, string[]>][] = [
  ["mbo", { buy: ["buyLevels", "bids"], sell: ["sellLevels", "asks"] }],
  ["mbp", { buy: ["buyLevels", "bids"], sell: ["sellLevels", "asks"] }],
  ["depth", { buy: ["bids", "buyLevels"], sell: ["asks", "sellLevels"] }],
];

function sideList(detail: Record<string, unknown>, side: Side): unknown[] {
  for (const [name, keys] of SOURCES) {
    const source = detail[name];
    if (!isRecord(source)) continue;
    const list = firstGiven(source, keys[side]);
    if (Array.isArray(list) && list.length > 0) return list;
  }
  return [];
}

export function normalizeDepth(detail: unknown): { buyLevels: DepthLevel[]; sellLevels: DepthLevel[] } {
  if (!isRecord(detail)) return { buyLevels: [], sellLevels: [] };
  return { buyLevels: sideList(detail, "buy").map(normalizeLevel), sellLevels: sideList(detail, "sell").map(normalizeLevel) };
}

const PRESENCE: [string, string][] = [
  ["mbo", "buyLevels"],
  ["mbo", "sellLevels"],
  ["mbp", "buyLevels"],
  ["mbp", "sellLevels"],
  ["depth", "bids"],
  ["depth", "asks"],
];

/** True when the record carries a real book under one of the six usual keys. */
export function hasDepthLevels(detail: unknown): boolean {
  if (!isRecord(detail)) return false;
  return PRESENCE.some(([source, key]) => {
    const s = detail[source];
    return isRecord(s) && Array.isArray(s[key]) && (s[key] as unknown[]).length > 0;
  });
}

export interface LadderPrices {
  bidPrice?: unknown;
  askPrice?: unknown;
  lastPrice?: unknown;
}

const FLAG_PATTERN = ["", "dc", "", "", "dc", "", "", ""];

export function illustrativeDepth(prices: LadderPrices, levels = MIN_DEPTH_ROWS) {
  const pick = (own: unknown) => finiteNumber(given(own) ? own : prices.lastPrice) ?? 0;
  const bid = pick(prices.bidPrice);
  const ask = pick(prices.askPrice);
  const step = bid > 100 ? 0.5 : bid > 20 ? 0.05 : 0.01;
  const buyLevels: DepthLevel[] = [];
  const sellLevels: DepthLevel[] = [];
  for (let h = 0; h < levels; h++) {
    if (bid > 0) {
      buyLevels.push({
        price: round4(bid - h * step),
        quantity: Math.max(50, (levels - h) * 180 + (h % 3) * 40),
        orderCount: Math.max(1, levels - h - 2),
        flag: FLAG_PATTERN[h % FLAG_PATTERN.length]!,
      });
    }
    if (ask > 0) {
      sellLevels.push({
        price: round4(ask + h * step),
        quantity: Math.max(50, (levels - h) * 220 + (h % 2) * 60),
        orderCount: Math.max(1, levels - h - 1),
        flag: FLAG_PATTERN[(h + 1) % FLAG_PATTERN.length]!,
      });
    }
  }
  return { mbo: { buyLevels, sellLevels }, mbp: { buyLevels: [...buyLevels], sellLevels: [...sellLevels] } };
}

/** A displayed price text ("1,270.00", "—") as a number; 0 when it is none. */
export function priceFromText(value: unknown): number {
  return finiteNumber(typeof value === "string" ? value.replace(/,/g, "") : value) ?? 0;
}

// Levels without a usable price sort after every priced one, on both sides.
const byPrice = (levels: readonly DepthLevel[], direction: "asc" | "desc") =>
  sortByNumber(levels, (l) => (l.price > 0 ? l.price : undefined), direction);

interface Cells {
  flag: string;
  vol: string;
  price: string;
}

const EMPTY: Cells = { flag: "", vol: "", price: "" };

function pair(prefix: string, buys: Cells[], sells: Cells[], minimum: number): DepthRow[] {
  const n = Math.max(buys.length, sells.length, minimum);
  const rows: DepthRow[] = [];
  for (let i = 0; i < n; i++) {
    const b = buys[i] ?? EMPTY;
    const s = sells[i] ?? EMPTY;
    rows.push({
      id: `${prefix}${i}`,
      buyFlag: b.flag,
      buyVol: b.vol,
      buyPrice: b.price,
      sellPrice: s.price,
      sellVol: s.vol,
      sellFlag: s.flag,
    });
  }
  return rows;
}

const cellsOf = (l: DepthLevel): Cells => ({ flag: l.flag, vol: volume(l.quantity), price: formatNumber(l.price, 2) });

export function depthRowsByOrder(detail: unknown, minimum = MIN_DEPTH_ROWS): DepthRow[] {
  const { buyLevels, sellLevels } = normalizeDepth(detail);
  return pair("mbo-", byPrice(buyLevels, "desc").map(cellsOf), byPrice(sellLevels, "asc").map(cellsOf), minimum);
}

function aggregate(levels: readonly DepthLevel[]): DepthLevel[] {
  const byKey = new Map<number, DepthLevel>();
  for (const l of levels) {
    if (l.price === 0) continue;
    const key = round4(l.price);
    const orders = l.orderCount === 0 ? 1 : l.orderCount;
    const seen = byKey.get(key);
    if (seen) {
      seen.quantity += l.quantity;
      seen.orderCount += orders;
    } else byKey.set(key, { price: key, quantity: l.quantity, orderCount: orders, flag: "" });
  }
  return [...byKey.values()];
}

const aggregatedCells = (l: DepthLevel): Cells => ({ ...cellsOf(l), flag: String(l.orderCount) });

export function depthRowsByPrice(detail: unknown, minimum = MIN_DEPTH_ROWS): DepthRow[] {
  const { buyLevels, sellLevels } = normalizeDepth(detail);
  return pair(
    "mbp-",
    byPrice(aggregate(buyLevels), "desc").map(aggregatedCells),
    byPrice(aggregate(sellLevels), "asc").map(aggregatedCells),
    minimum,
  );
}

const lockText = (n: number) => (n === 0 ? "—" : formatNumber(n, 2));

function limit(detail: Record<string, unknown>, keys: string[], factor: number): number {
  for (const key of keys) {
    const n = finiteNumber(detail[key]);
    if (n !== undefined) return n;
  }
  const last = finiteNumber(detail.lastPrice);
  return last === undefined ? 0 : last * factor;
}

function sideTotals(levels: readonly DepthLevel[]): { vol: string; avg: string } {
  const qty = levels.reduce((sum, l) => sum + l.quantity, 0);
  const value = levels.reduce((sum, l) => sum + l.price * l.quantity, 0);
  return { vol: volume(qty), avg: levels.length === 0 ? "—" : formatNumber(qty === 0 ? 0 : value / qty, 2) };
}

export function depthSummary(detail: unknown): DepthSummary {
  const d = isRecord(detail) ? detail : {};
  const { buyLevels, sellLevels } = normalizeDepth(d);
  const buy = sideTotals(buyLevels);
  const sell = sideTotals(sellLevels);
  return {
    lowerLock: lockText(limit(d, ["lowerLock", "lowerCircuit", "circuitLower"], 0.92)),
    buyVol: buy.vol,
    buyAvg: buy.avg,
    sellAvg: sell.avg,
    sellVol: sell.vol,
    upperCap: lockText(limit(d, ["upperCap", "upperCircuit", "circuitUpper"], 1.08)),
  };
}

export const EMPTY_SUMMARY: DepthSummary = { lowerLock: "—", buyVol: "—", buyAvg: "—", sellAvg: "—", sellVol: "—", upperCap: "—" };

export interface DepthHeadline {
  last: string;
  company: string;
  sector: string;
}

export function depthHeadline(detail: unknown): DepthHeadline {
  const d = isRecord(detail) ? detail : {};
  const lastValue = [d.lastPrice, d.last, d.ltp].find((v) => finiteNumber(v) !== undefined);
  const last = finiteNumber(lastValue) ?? 0;
  return { last: last === 0 ? "—" : price2(last), company: textOf(d.companyName) ?? textOf(d.name) ?? "", sector: textOf(d.sector) ?? "" };
}
