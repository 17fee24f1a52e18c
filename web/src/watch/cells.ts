// Market Watch cells: the formats, the columns and the table rows built from quote rows.
import { formatNumber, formatSigned, localeNumber, shownSign, userLocale } from "../format";
import type { MarketTick } from "../market";
import type { ColumnDef, TableRow } from "../table";

const DASH = "—";

const isNumber = (v: unknown): v is number => typeof v === "number" && !Number.isNaN(v);

/** Two decimals with grouping; "—" for nothing and for 0 (no price yet). */
export function formatWatchPrice(value: unknown): string {
  if (!isNumber(value) || value === 0 || !Number.isFinite(value)) return DASH;
  return formatNumber(value, 2);
}

/** Digit grouping of the user's locale; "—" for nothing and for 0. */
export function formatWatchVolume(value: unknown): string {
  if (!isNumber(value) || value === 0 || !Number.isFinite(value)) return DASH;
  return localeNumber(value, userLocale());
}

/** "+" before a positive value, two decimals; "—" for nothing; zero has no sign. */
export function formatSignedChange(value: unknown): string {
  if (!isNumber(value) || !Number.isFinite(value)) return DASH;
  return formatSigned(value, 2);
}

export function formatSignedPercent(value: unknown): string {
  const text = formatSignedChange(value);
  return text === DASH ? DASH : `${text}%`;
}

/** The class of a signed text: up for "+", down for "-". */
export function signedClass(text: string): string | undefined {
  if (text.startsWith("+")) return "cell-up";
  if (text.startsWith("-")) return "cell-down";
  return undefined;
}

/** The arrow of the change as shown: a change that rounds to zero has none. */
export function direction(change: unknown): string {
  if (!isNumber(change)) return DASH;
  const sign = shownSign(change, 2);
  return sign > 0 ? "▲" : sign < 0 ? "▼" : DASH;
}

const dirClass = (dir: string) => (dir === "▲" ? "cell-up" : dir === "▼" ? "cell-down" : undefined);

const col = (key: string, label: string, width: number, minWidth: number, className?: string): ColumnDef =>
  className ? { key, label, width, minWidth, className } : { key, label, width, minWidth };

export const WATCH_COLUMNS: readonly ColumnDef[] = Object.freeze([
  col("market", "Market", 52, 40),
  col("scrip", "Scrip", 64, 48),
  col("buyVol", "Buy Vol", 72, 48),
  col("buy", "Buy", 72, 52, "cell-buy"),
  col("sell", "Sell", 72, 52, "cell-sell"),
  col("sellVol", "Sell Vol", 72, 48),
  col("last", "Last Price", 80, 56),
  col("trade", "Trade", 64, 52, "cell-trade-link"),
  col("chg", "Change", 72, 52),
  col("pct", "%Change", 72, 52),
  col("dir", "Dir", 40, 28),
  col("vol", "Total Volume", 88, 56),
  col("low", "Low", 64, 48),
  col("avg", "Average", 72, 48),
  col("high", "High", 64, 48),
  col("actions", "", 36, 28, "watch-remove-hit watch-remove-btn"),
]);

export const WATCH_COLUMNS_FIXED: readonly ColumnDef[] = Object.freeze(WATCH_COLUMNS.filter((c) => c.key !== "actions"));

/** A profile symbol the feed has not delivered yet. */
export interface PlaceholderQuote {
  symbol: string;
  marketCode: string;
  placeholder: true;
}

export type WatchQuote = MarketTick | PlaceholderQuote;

export interface WatchRow extends TableRow {
  id: string;
  scrip: string;
  market: string;
  buy: string;
  sell: string;
  last: string;
  placeholder: boolean;
}

export function isPlaceholder(quote: WatchQuote): quote is PlaceholderQuote {
  return (quote as PlaceholderQuote).placeholder === true;
}

/** The table row of one quote at the given position. */
export function watchRow(quote: WatchQuote, index: number, editable: boolean): WatchRow {
  const q = quote as MarketTick;
  const chg = formatSignedChange(q.change);
  const pct = formatSignedPercent(q.changePercent);
  const dir = direction(q.change);
  const row: WatchRow = {
    id: quote.symbol,
    market: quote.marketCode || "REG",
    scrip: quote.symbol,
    buyVol: formatWatchVolume(q.bidVolume),
    buy: formatWatchPrice(q.bidPrice),
    sell: formatWatchPrice(q.askPrice),
    sellVol: formatWatchVolume(q.askVolume),
    last: formatWatchPrice(q.lastPrice),
    trade: "Trade",
    chg,
    pct,
    dir,
    vol: formatWatchVolume(q.totalVolume),
    low: formatWatchPrice(q.low),
    avg: formatWatchPrice(q.average),
    high: formatWatchPrice(q.high),
    actions: editable ? "×" : "",
    placeholder: isPlaceholder(quote),
    cells: {
      chg: { value: chg, className: signedClass(chg) },
      pct: { value: pct, className: signedClass(pct) },
      dir: { value: dir, className: dirClass(dir) },
    },
  };
  if (index % 2 === 1) row.rowClass = "row-alt";
  return row;
}

/** What a row hands to the order windows: its symbol, market and price texts. */
export function selectionRow(row: WatchRow): Record<string, unknown> {
  return {
    scrip: row.scrip,
    market: row.market,
    buy: row.buy,
    sell: row.sell,
    last: row.last,
    cells: { buy: { value: row.buy }, sell: { value: row.sell } },
  };
}
