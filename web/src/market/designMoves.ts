// Design mode has no market behind it: the window's store is seeded from the design
// services' snapshot (the demo stocks) and a few rows move every 900 ms. Every live view of
// the window holds the one run, so they all show the same moving prices and dial nothing.
import type { OmsApi } from "../services";
import { marketSnapshotPath, snapshotList } from "./board";
import { round4 } from "./numbers";
import type { HeldStream, QuoteStore } from "./quoteStore";

export const DESIGN_MOVE_MS = 900;
export const DESIGN_MOVES = 4;
export const DESIGN_JITTER = 0.0015;
export const DESIGN_MOVES_KEY = "design-moves";

type MoveStore = Pick<QuoteStore, "quotes" | "setRow">;

const num = (v: unknown): number | undefined => (typeof v === "number" && Number.isFinite(v) ? v : undefined);

/** Moves up to four rows picked at random (one may be picked twice); false when there are none. */
export function moveRows(store: MoveStore, random: () => number = Math.random): boolean {
  const rows = [...store.quotes.values()];
  if (rows.length === 0) return false;
  const jitter = (x: number): number => (x === 0 ? 0 : round4(x + x * DESIGN_JITTER * (random() * 2 - 1)));
  for (let i = 0; i < Math.min(DESIGN_MOVES, rows.length); i++) {
    const row = store.quotes.get(rows[Math.floor(random() * rows.length)]!.symbol)!;
    const last = jitter(num(row.lastPrice) ?? num(row.bidPrice) ?? 10);
    // Each side moves on its own, but never across the last price: the quote never crosses.
    const bid = Math.min(last, jitter(num(row.bidPrice) ?? last * 0.999));
    const ask = Math.max(last, jitter(num(row.askPrice) ?? last * 1.001));
    const open = num(row.open) ?? last;
    const change = round4(last - open);
    const changePercent = open === 0 ? 0 : round4((change / open) * 100);
    store.setRow({
      ...row,
      lastPrice: last,
      bidPrice: bid,
      askPrice: ask,
      open,
      change,
      changePercent,
      bidVolume: Math.max(1, Math.round((num(row.bidVolume) ?? 1000) * (0.9 + 0.2 * random()))),
      askVolume: Math.max(1, Math.round((num(row.askVolume) ?? 1000) * (0.9 + 0.2 * random()))),
      totalVolume: (num(row.totalVolume) ?? 0) + Math.round(50 + 400 * random()),
      high: Math.max(num(row.high) ?? last, last),
      low: Math.min(num(row.low) ?? last, last),
      average: round4(((num(row.average) ?? last) + last) / 2),
    });
  }
  return true;
}

/** Seeds the store from the design snapshot of `marketCode` and starts the moves. */
export function startDesignMoves(
  store: Pick<QuoteStore, "quotes" | "setRow" | "putAsOf" | "nextStamp" | "flushNow">,
  oms: Pick<OmsApi, "tryRequest">,
  marketCode: string,
  random: () => number = Math.random,
): HeldStream {
  let ended = false;
  const stamp = store.nextStamp();
  const started = oms.tryRequest("GET", marketSnapshotPath(marketCode)).then((result) => {
    if (ended || !result.ok) return;
    for (const tick of snapshotList(result.body, "ticks")) store.putAsOf(tick, marketCode, stamp);
    store.flushNow();
  });
  const timer = setInterval(() => void moveRows(store, random), DESIGN_MOVE_MS);
  return {
    started,
    stop() {
      ended = true;
      clearInterval(timer);
    },
  };
}
