// Which quotes a profile shows, in which order.
import { compareSymbols, type QuoteMap } from "../market";
import type { WatchQuote } from "./cells";
import { ALL_MARKET } from "./profiles";

/**
 * The feed's symbols sorted, re-sorted only when a symbol was added: rows are never
 * removed from the map, so an unchanged size means an unchanged set.
 */
export class SortedSymbols {
  private size = -1;
  private sorted: string[] = [];

  of(quotes: QuoteMap): readonly string[] {
    if (quotes.size !== this.size) {
      this.sorted = [...quotes.keys()].sort(compareSymbols);
      this.size = quotes.size;
    }
    return this.sorted;
  }
}

/** All quotes for "All market" or an empty profile; else the profile's symbols in order. */
export function profileQuotes(
  quotes: QuoteMap,
  sortedSymbols: readonly string[],
  profileId: string,
  list: readonly string[] | undefined,
  appMarket: string,
): WatchQuote[] {
  if (profileId === ALL_MARKET || !list || list.length === 0) {
    const out: WatchQuote[] = [];
    for (const s of sortedSymbols) {
      const q = quotes.get(s);
      if (q) out.push(q);
    }
    return out;
  }
  return list.map((symbol) => quotes.get(symbol) ?? { symbol, marketCode: appMarket, placeholder: true as const });
}

/** Keeps a quote whose symbol (or company name or sector, when it has them) holds the text. */
export function filterQuotes(list: readonly WatchQuote[], filterText: string): WatchQuote[] {
  const query = filterText.trim().toLowerCase();
  if (query === "") return list.slice();
  return list.filter((q) => {
    // A placeholder row has neither name nor sector.
    const r: { symbol: unknown; companyName?: unknown; sector?: unknown } = q;
    return [r.symbol, r.companyName, r.sector].some((v) => typeof v === "string" && v.toLowerCase().includes(query));
  });
}
