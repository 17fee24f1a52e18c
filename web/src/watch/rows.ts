// Which quotes a profile shows, in which order.
import { compareSymbols, type QuoteMap } from "../market";
import { isPlaceholder, watchRow, type WatchQuote, type WatchRow } from "./cells";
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

interface KeptRow {
  quote: WatchQuote;
  alt: boolean;
  editable: boolean;
  row: WatchRow;
}

const sameQuote = (a: WatchQuote, b: WatchQuote) => a === b || (isPlaceholder(a) && isPlaceholder(b) && a.marketCode === b.marketCode);

/**
 * Table rows of the quotes shown, formatted again only for a quote that changed (the feed
 * replaces a quote object on every update) or moved between zebra stripes; an unchanged
 * quote keeps its row object, so the table skips redrawing it.
 */
export class WatchRowCache {
  private kept = new Map<string, KeptRow>();

  rows(quotes: readonly WatchQuote[], editable: boolean): WatchRow[] {
    const next = new Map<string, KeptRow>();
    const out = quotes.map((quote, index) => {
      const alt = index % 2 === 1;
      const old = this.kept.get(quote.symbol);
      const row =
        old && old.alt === alt && old.editable === editable && sameQuote(old.quote, quote) ? old.row : watchRow(quote, index, editable);
      next.set(quote.symbol, { quote, alt, editable, row });
      return row;
    });
    this.kept = next;
    return out;
  }
}
