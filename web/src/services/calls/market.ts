// Market snapshots, instrument details and the screener. The views that cache or fetch by
// path receive the path from here.

/** The snapshot of a market; REG when none is given. */
export function marketSnapshotPath(marketCode: string | null | undefined): string {
  return `/api/oms/market?market=${encodeURIComponent(marketCode || "REG")}`;
}

export function marketDetailPath(symbol: string, market: string | null | undefined): string {
  return `/api/oms/market/detail?symbol=${encodeURIComponent(symbol)}&market=${encodeURIComponent(market || "REG")}`;
}

/** "/api/oms/screener?" alone for an empty query; the query form-encoded otherwise. */
export function screenerPath(query: string): string {
  return query === "" ? "/api/oms/screener?" : `/api/oms/screener?${new URLSearchParams({ q: query }).toString()}`;
}

export function screenerDetailPath(symbol: string): string {
  return `/api/oms/screener/detail?symbol=${encodeURIComponent(symbol)}`;
}
