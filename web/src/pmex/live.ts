// Rules of the live quote stream and the workbench's tick list.
import { finiteNumber } from "../services/values";
import type { Row } from "./rules";
import { streamMessageSchema, type StreamMessage } from "./schema";

export type { StreamMessage } from "./schema";

export const PMEX_STREAM_SYMBOL_LIMIT = 200;
export const STREAM_INTERVAL_S = 0.2;
export const QUOTE_FLUSH_MS = 200;
export const TICK_LIMIT = 300;

/** The symbols one stream subscribes: trimmed, without blanks or repeats, at most 200. */
export function streamSymbols(symbols: readonly unknown[]): { symbols: string[]; capped: boolean } {
  const seen = new Set<string>();
  for (const s of symbols) {
    const text = typeof s === "string" ? s.trim() : "";
    if (text !== "") seen.add(text);
  }
  const all = [...seen];
  return { symbols: all.slice(0, PMEX_STREAM_SYMBOL_LIMIT), capped: all.length > PMEX_STREAM_SYMBOL_LIMIT };
}

export { restartDelayMs } from "../market/backoff";

/** Runs tasks one at a time in the order given, so a late stop never ends a newer start. */
export function createSerialQueue() {
  let tail: Promise<unknown> = Promise.resolve();
  return <T>(task: () => Promise<T>): Promise<T> => {
    const run = tail.then(task, task);
    tail = run.catch(() => undefined);
    return run;
  };
}

export function readStreamMessage(payload: unknown): StreamMessage {
  return streamMessageSchema.parse(payload);
}

export const hasPrice = (quote: Row | null | undefined) =>
  !!quote && (finiteNumber(quote.bid) !== undefined || finiteNumber(quote.ask) !== undefined);

/**
 * The tick list after the shown quotes changed: a copy of this symbol's quote is added
 * only when that quote itself is new and priced, and only the last 300 stay.
 */
export function appendTick(ticks: Row[], previous: Row | undefined, current: Row | undefined, now: number): Row[] {
  if (!current || current === previous || !hasPrice(current)) return ticks;
  const tick = { ...current, time_msc: current.time_msc ?? now };
  const next = ticks.length >= TICK_LIMIT ? ticks.slice(ticks.length - TICK_LIMIT + 1) : ticks.slice();
  next.push(tick);
  return next;
}

export type QuoteMap = Readonly<Record<string, Row>>;
