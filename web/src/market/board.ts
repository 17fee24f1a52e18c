// The Markets board's rows: the snapshot's symbols with every tick laid over them, and
// the filters of the board and of Scrip Browse.
import { collator as keptCollator, PAGE_LOCALE } from "../format";
import { textOf } from "../services/values";
import { normalizeMarketTick, type MarketTick, type QuoteMap } from "./marketTick";
import { SnapshotSymbolEntry, SnapshotShape } from "./schemas";

export interface SnapshotSymbol {
  symbol?: unknown;
  companyName?: unknown;
  name?: unknown;
  sector?: unknown;
  marketCode?: unknown;
  isTradeable?: unknown;
}

/** The answer of GET /api/oms/market; every list may be missing. */
export interface MarketSnapshot {
  symbols?: SnapshotSymbol[];
  ticks?: Record<string, unknown>[];
  topMovers?: Record<string, unknown>[];
  exchangeStats?: Record<string, unknown>[];
  sectorPerformance?: Record<string, unknown>[];
  [key: string]: unknown;
}

export type BoardRow = Omit<MarketTick, "companyName" | "sector" | "marketCode"> & {
  symbol: string;
  companyName?: string;
  sector?: string;
  marketCode?: string;
};

export interface BoardFilter {
  query?: string;
  segment?: string;
  state?: string;
}

export interface ScripSearch {
  query?: string;
  searchBy?: "scrip" | "company" | "market" | (string & {});
}

export { marketSnapshotPath } from "../services/calls";

/** A list member of the snapshot, or an empty list. */
export function snapshotList(snapshot: unknown, key: string): unknown[] {
  const parsed = SnapshotShape.safeParse(snapshot);
  const list = parsed.success ? parsed.data[key] : undefined;
  return Array.isArray(list) ? list : [];
}

const textOrEmpty = (v: unknown): string => textOf(v) ?? "";

const collator = keptCollator(PAGE_LOCALE);

export function compareSymbols(a: string, b: string): number {
  return collator.compare(a, b);
}

export function buildBoardRows(snapshot: unknown, ticks: QuoteMap | null | undefined, marketCode: string): BoardRow[] {
  const rows = new Map<string, BoardRow>();
  for (const source of snapshotList(snapshot, "symbols")) {
    const parsed = SnapshotSymbolEntry.safeParse(source);
    if (!parsed.success) continue;
    const entry = parsed.data;
    const symbol = textOrEmpty(entry.symbol).toUpperCase();
    if (symbol === "") continue;
    rows.set(symbol, {
      symbol,
      companyName: textOrEmpty(entry.companyName ?? entry.name),
      sector: textOrEmpty(entry.sector),
      marketCode: entry.marketCode === undefined || entry.marketCode === null ? marketCode : String(entry.marketCode),
      lastPrice: 0,
      change: 0,
      changePercent: 0,
      totalVolume: 0,
      bidPrice: 0,
      askPrice: 0,
      high: 0,
      low: 0,
      open: 0,
      state: entry.isTradeable === false ? "HALT" : "",
    });
  }
  const overlay = (tick: MarketTick) => {
    const old = rows.get(tick.symbol);
    rows.set(tick.symbol, old ? { ...old, ...tick } : { ...tick });
  };
  for (const key of ["ticks", "topMovers"]) {
    for (const source of snapshotList(snapshot, key)) {
      const tick = normalizeMarketTick(source, marketCode);
      if (tick) overlay(tick);
    }
  }
  if (ticks) for (const tick of ticks.values()) overlay(tick);
  return [...rows.values()].sort((a, b) => compareSymbols(a.symbol, b.symbol));
}

const STATE_CODES: Record<string, string> = { OPEN: "OPN", CLOSED: "CLS", SUSPENDED: "SUS" };

export function filterBoardRows(rows: readonly BoardRow[], filter: BoardFilter = {}): BoardRow[] {
  const query = (filter.query ?? "").toLowerCase();
  const segment = filter.segment ?? "ALL";
  const state = filter.state ?? "ALL";
  return rows.filter((row) => {
    if (query !== "") {
      const hit = [row.symbol, row.companyName, row.sector].some((v) => textOrEmpty(v).toLowerCase().includes(query));
      if (!hit) return false;
    }
    if (segment !== "ALL" && row.marketCode !== segment) return false;
    if (state !== "ALL") {
      const want = STATE_CODES[state];
      if (want === undefined || textOrEmpty(row.state).toUpperCase() !== want) return false;
    }
    return true;
  });
}

export function searchScrips<T extends BoardRow>(rows: readonly T[], search: ScripSearch = {}): T[] {
  const query = (search.query ?? "").trim().toLowerCase();
  if (query === "") return rows.slice();
  const field = search.searchBy === "market" ? "marketCode" : search.searchBy === "company" ? "companyName" : "symbol";
  return rows.filter((row) => textOrEmpty(row[field]).toLowerCase().includes(query));
}
