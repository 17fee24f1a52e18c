// Texts of the board's table rows and of its detail pane.
import { formatNumber, shownSign } from "../format";
import { finiteNumber, isRecord, recordOf, textOf } from "../services/values";
import type { BoardRow, MarketTick } from "../market";
import { DASH, price2, signed2, volumeOrZero } from "../market/cellFormats";
import type { DetailQuote, MarketDetail } from "../market/detail";

export const DETAIL_LEVELS = 10;
export const HISTORY_ROWS = 7;

export interface BoardCells {
  symbol: string;
  market: string;
  last: string;
  change: string;
  changePercent: string;
  volume: string;
  status: string;
  up: boolean;
}

const pct = (v: unknown) => (finiteNumber(v) === undefined ? DASH : `${price2(v)}%`);

export function boardCells(row: BoardRow): BoardCells {
  return {
    symbol: row.symbol,
    market: row.marketCode ? row.marketCode : DASH,
    last: price2(row.lastPrice),
    change: signed2(row.change),
    changePercent: pct(row.changePercent),
    volume: volumeOrZero(row.totalVolume),
    status: row.state ? row.state : "OPN",
    up: shownSign(row.change) >= 0,
  };
}

/** The answer's quote with the live tick of the symbol laid over it. */
export function liveQuote(body: MarketDetail, tick: MarketTick | undefined): DetailQuote {
  const own = isRecord(body.quote) ? body.quote : {};
  if (!tick) return { ...own };
  // A tick names the change `change`; without this the header would pair the answer's old
  // net change with the tick's new price and percentage.
  const net = tick.change !== undefined ? { netChange: tick.change } : {};
  return { ...own, ...tick, ...net };
}

export interface PaneHeader {
  companyName: string;
  last: string;
  changeLine: string;
  up: boolean;
}

export function paneHeader(body: MarketDetail, quote: DetailQuote): PaneHeader {
  const name = quote.companyName ?? body.companyName;
  const net = finiteNumber(quote.netChange) ?? 0;
  const sign = shownSign(net);
  return {
    companyName: textOf(name) ?? "",
    last: price2(quote.lastPrice),
    changeLine: `${signed2(net)} (${price2(quote.changePercent)}%)`,
    up: sign >= 0,
  };
}

export interface LevelLine {
  quantity: string;
  price: string;
  orders: string;
}

function firstNonEmpty(...lists: unknown[]): unknown[] {
  for (const list of lists) if (Array.isArray(list) && list.length > 0) return list;
  return [];
}

function levelLines(list: unknown[]): LevelLine[] {
  return list
    .slice(0, DETAIL_LEVELS)
    .map(recordOf)
    .map((l) => {
      const n = finiteNumber(l.quantity);
      const orders = finiteNumber(l.orderCount);
      return {
        quantity: n === undefined ? DASH : formatNumber(n, 0),
        price: price2(l.price),
        orders: orders === undefined || orders === 0 ? "" : String(orders),
      };
    });
}

/** Best bids and asks: market by order, else market by price; at most 10 a side. */
export function paneLevels(body: MarketDetail): { bids: LevelLine[]; asks: LevelLine[] } {
  const mbo = recordOf(body.mbo);
  const mbp = recordOf(body.mbp);
  return {
    bids: levelLines(firstNonEmpty(mbo.buyLevels, mbp.buyLevels)),
    asks: levelLines(firstNonEmpty(mbo.sellLevels, mbp.sellLevels)),
  };
}

export function referenceData(quote: DetailQuote): [string, string][] {
  return [
    ["Open", price2(quote.openPrice)],
    ["High", price2(quote.highPrice)],
    ["Low", price2(quote.lowPrice)],
    ["Prev Close", price2(quote.previousClose)],
    ["Avg Price", price2(quote.averagePrice)],
    ["Volume", volumeOrZero(quote.totalVolume)],
  ];
}

export interface HistoryLine {
  date: string;
  close: string;
  volume: string;
}

export function historyLines(body: MarketDetail): HistoryLine[] {
  const list = Array.isArray(body.history) ? body.history : [];
  return list.slice(0, HISTORY_ROWS).map((entry) => {
    const e = isRecord(entry) ? entry : {};
    const when = e.date ?? e.time;
    return {
      date: when === undefined || when === null ? "" : String(when).slice(0, 10),
      close: price2(e.close),
      volume: volumeOrZero(e.volume),
    };
  });
}
