// The window's live rows for views that show a REST answer: the rows the OMS event stream,
// its REST refresh and the design moves keep current (the ones the board shows). The feed
// socket's rows stay Market Watch's: its open and change count from the first trade the
// page saw, not the day's.
import { useCallback, useSyncExternalStore } from "react";

import type { MarketTick, QuoteMap } from "./marketTick";
import { useQuoteStore } from "./quoteStore";
import { SnapshotLists, TickSymbol } from "./schemas";

/** The live row of `symbol` in `market`, or null; renders again only when that row changed. */
export function useLiveQuote(symbol: string | null | undefined, market: string): MarketTick | null {
  const store = useQuoteStore();
  const key = (symbol ?? "").trim().toUpperCase();
  const read = useCallback(() => {
    const tick = key === "" ? undefined : store.quotes.get(key);
    return tick && (tick.marketCode ?? "REG") === market ? tick : null;
  }, [store, key, market]);
  return useSyncExternalStore(store.subscribe, read);
}

/** Fields of a live row that stand for the same figures in a REST answer. */
const LIVE_FIELDS = [
  "lastPrice",
  "change",
  "changePercent",
  "totalVolume",
  "bidPrice",
  "askPrice",
  "high",
  "low",
  "open",
  "average",
] as const satisfies readonly (keyof MarketTick)[];

/** The answer with the live row's figures laid over it; the answer itself when there is none. */
export function withLiveFigures<T extends object>(answer: T, live: MarketTick | null): T {
  if (!live) return answer;
  const figures: Partial<MarketTick> = {};
  for (const key of LIVE_FIELDS) if (live[key] !== undefined) figures[key] = live[key];
  return { ...answer, ...figures };
}

/**
 * The snapshot with the live rows' figures laid over its ticks and movers (by symbol, in
 * the snapshot's market), so the views that read those lists follow the window's rows.
 */
export function withLiveTicks(snapshot: unknown, quotes: QuoteMap, market: string): unknown {
  const parsed = SnapshotLists.safeParse(snapshot);
  if (!parsed.success || quotes.size === 0) return snapshot;
  const live = (entry: unknown) => {
    const symbol = TickSymbol.safeParse(entry);
    if (!symbol.success) return entry;
    const tick = quotes.get(symbol.data.symbol);
    return tick && (tick.marketCode ?? "REG") === market ? withLiveFigures(symbol.data.entry, tick) : entry;
  };
  const { ticks, topMovers } = parsed.data;
  return { ...parsed.data.whole, ...(ticks && { ticks: ticks.map(live) }), ...(topMovers && { topMovers: topMovers.map(live) }) };
}
