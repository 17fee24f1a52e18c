// What market peers send, parsed at the edge: the OMS's ticks (in the spellings its
// services really use), the OMS event stream's market messages and the feed socket's
// frames. Past these schemas the page sees only typed values.
import { z } from "zod";

import { onFirstUse } from "../lib/schema";

import { MAX_SYMBOL_LENGTH } from "./limits";
import { finiteNumber, isRecord, present } from "../services/values";

// A key the peer left out is simply absent (`optional` before the transform keeps it so).
/** A value as text; nothing for an absent, null or empty one. */
const text = z
  .unknown()
  .transform((v) => (present(v) ? String(v) : undefined))
  .optional();
/** A finite number, or a numeric text; anything else is no value at all. */
const num = z.unknown().transform(finiteNumber).optional();

/** An OMS tick names its fields in several spellings; the first one present wins. */
const rawTick = () =>
  z.object({
    symbol: text,
    Symbol: text,
    marketCode: text,
    market: text,
    companyName: text,
    name: text,
    sector: text,
    state: text,
    status: text,
    lastPrice: num,
    last: num,
    ltp: num,
    LTP: num,
    close: num,
    Close: num,
    change: num,
    Change: num,
    changePercent: num,
    changePct: num,
    pctChange: num,
    "%Change": num,
    totalVolume: num,
    volume: num,
    Volume: num,
    totalVol: num,
    bidPrice: num,
    bid: num,
    buyPrice: num,
    Buy: num,
    bidVolume: num,
    buyVolume: num,
    buyVol: num,
    askPrice: num,
    ask: num,
    sellPrice: num,
    Sell: num,
    askVolume: num,
    sellVolume: num,
    sellVol: num,
    high: num,
    High: num,
    low: num,
    Low: num,
    open: num,
    Open: num,
    average: num,
    avg: num,
    Average: num,
    flags: z.array(z.unknown()).optional().catch(undefined),
  });

/** The object without its absent fields, so that merging it never blanks a value. */
function compact<T extends object>(o: T): T {
  for (const key of Object.keys(o) as (keyof T)[]) if (o[key] === undefined) delete o[key];
  return o;
}

/** A tick's own keys overlaid by those of its `data` object, which win. */
export const OmsTick = onFirstUse(() =>
  z.preprocess(
    (v) => (isRecord(v) && isRecord(v.data) ? { ...v, ...v.data } : v),
    rawTick().transform((r) => {
      const symbol = (r.symbol ?? r.Symbol)?.toUpperCase();
      return compact({
        symbol: symbol !== undefined && symbol.length <= MAX_SYMBOL_LENGTH ? symbol : undefined,
        marketCode: r.marketCode ?? r.market,
        companyName: r.companyName ?? r.name,
        sector: r.sector,
        state: r.state ?? r.status,
        lastPrice: r.lastPrice ?? r.last ?? r.ltp ?? r.LTP ?? r.close,
        change: r.change ?? r.Change,
        changePercent: r.changePercent ?? r.changePct ?? r.pctChange ?? r["%Change"],
        totalVolume: r.totalVolume ?? r.volume ?? r.Volume ?? r.totalVol,
        bidPrice: r.bidPrice ?? r.bid ?? r.buyPrice ?? r.Buy,
        bidVolume: r.bidVolume ?? r.buyVolume ?? r.buyVol,
        askPrice: r.askPrice ?? r.ask ?? r.sellPrice ?? r.Sell,
        askVolume: r.askVolume ?? r.sellVolume ?? r.sellVol,
        high: r.high ?? r.High,
        low: r.low ?? r.Low,
        open: r.open ?? r.Open,
        close: r.close ?? r.Close,
        average: r.average ?? r.avg ?? r.Average,
        flags: r.flags?.slice(),
      });
    }),
  ),
);

/** One "oms-sse" payload as far as the market views read it; anything else reads as {}. */
export const OmsStreamMessage = onFirstUse(() =>
  z
    .object({
      type: z.unknown().optional(),
      status: z.unknown().optional(),
      state: z.unknown().optional(),
      symbol: z.unknown().optional(),
      data: z.unknown().optional(),
    })
    .catch({ type: undefined, status: undefined, state: undefined, symbol: undefined, data: undefined }),
);

/** A feed frame: quote, trade or halt; prices in ticks of 1/10,000. */
export const FeedFrame = onFirstUse(() =>
  z.object({
    type: text,
    symbol: text,
    bid_ticks: num,
    ask_ticks: num,
    bid_qty: num,
    ask_qty: num,
    price_ticks: num,
    qty: num,
    halted: z.unknown().optional(),
    ts: z.unknown().optional(),
  }),
);

/** The snapshot's two tick lists, the rest of it kept as it came. */
export const SnapshotLists = onFirstUse(() =>
  z
    .looseObject({ ticks: z.array(z.unknown()).optional().catch(undefined), topMovers: z.array(z.unknown()).optional().catch(undefined) })
    .transform((whole) => ({ whole, ticks: whole.ticks, topMovers: whole.topMovers })),
);

/** An entry of a tick list with the symbol it names (upper-cased), for looking up its live row. */
export const TickSymbol = onFirstUse(() =>
  z.looseObject({ symbol: text }).transform((entry, ctx) => {
    const symbol = entry.symbol?.toUpperCase();
    if (symbol === undefined) {
      ctx.addIssue({ code: "custom", message: "no symbol" });
      return z.NEVER;
    }
    return { symbol, entry };
  }),
);

/** The market snapshot as an object whose members are read by name; anything else is no snapshot. */
export const SnapshotShape = onFirstUse(() => z.record(z.string(), z.unknown()));

/** One entry of the snapshot's `symbols`, its members as they came. */
export const SnapshotSymbolEntry = onFirstUse(() =>
  z.looseObject({
    symbol: z.unknown().optional(),
    companyName: z.unknown().optional(),
    name: z.unknown().optional(),
    sector: z.unknown().optional(),
    marketCode: z.unknown().optional(),
    isTradeable: z.unknown().optional(),
  }),
);
