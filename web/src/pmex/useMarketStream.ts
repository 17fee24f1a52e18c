// Live PMEX quotes: starts the native market stream for a watch list, keeps each tick whole
// in the window's quote store (outside React state) and restarts the stream with back-off.
import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";

import { errorText } from "../format";
import { useQuoteStore, type HeldStream, type QuoteStore, type SourceRecords } from "../market/quoteStore";
import { useServices, type Services } from "../services";
import { isInShell, listen, type UnlistenFn } from "../shell";
import {
  QUOTE_FLUSH_MS,
  STREAM_INTERVAL_S,
  createSerialQueue,
  readStreamMessage,
  restartDelayMs,
  streamSymbols,
  type QuoteMap,
} from "./live";
import type { Row } from "./rules";

export const PMEX_MARKET_EVENT = "pmex-market";

/** The window's PMEX quotes: the stream's tick messages, kept whole (time_msc, raw bid/ask). */
export const pmexQuotes = (store: Pick<QuoteStore, "records">): SourceRecords<Row> =>
  store.records<Row>(PMEX_MARKET_EVENT, { flushMs: QUOTE_FLUSH_MS });

// Native runs start and stop as separate tasks: sending them one at a time, in order,
// keeps a late stop from ending a newer stream.
const streamCommands = createSerialQueue();

export interface StreamState {
  status: string;
  error: string;
}

export interface PmexStream extends HeldStream {
  state(): StreamState;
  /** When the last tick arrived (ms), null before the first. */
  lastMessageAt(): number | null;
  subscribe(listener: () => void): () => void;
}

const IDLE: StreamState = { status: "idle", error: "" };

/**
 * One stream of a watch list: listens to "pmex-market", starts the native stream and
 * restarts it after "error" or "closed". Ticks go to `quotes`; only a change of status or
 * error tells the listeners, so a tick that changes nothing costs React nothing.
 */
export function runPmexStream(symbols: readonly string[], invoke: Services["invoke"], quotes: SourceRecords<Row>): PmexStream {
  let state = IDLE;
  let lastMessageAt: number | null = null;
  const listeners = new Set<() => void>();
  const set = (change: Partial<StreamState>) => {
    const next = { ...state, ...change };
    if (next.status === state.status && next.error === state.error) return;
    state = next;
    for (const l of [...listeners]) l();
  };
  let cancelled = false;
  let restarts = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let unlisten: UnlistenFn | null = null;

  const start = () => {
    set({ status: restarts > 0 ? "reconnecting" : "connecting" });
    return streamCommands(() => invoke("pmex_market_ws_start", { symbols: [...symbols], interval: STREAM_INTERVAL_S })).catch((e) => {
      if (!cancelled) set({ error: errorText(e), status: "fallback" });
    });
  };
  const scheduleRestart = () => {
    if (cancelled || timer !== undefined) return;
    restarts += 1;
    timer = setTimeout(() => {
      timer = undefined;
      if (!cancelled) void start();
    }, restartDelayMs(restarts));
  };

  const started = listen(PMEX_MARKET_EVENT, (event) => {
    if (cancelled || event.payload == null) return;
    const message = readStreamMessage(event.payload);
    if (message.kind === "tick") {
      quotes.put(message.symbol, message.quote);
      lastMessageAt = Date.now();
      set({ status: "open", error: "" });
    } else if (message.kind === "status") {
      if (message.status === "open") {
        restarts = 0;
        set({ status: "open", error: "" });
      } else if (message.status === "error" || message.status === "closed") {
        set(message.error !== null ? { status: message.status, error: message.error } : { status: message.status });
        scheduleRestart();
      } else set({ status: message.status });
    }
  }).then(
    (off) => {
      if (cancelled) return off();
      unlisten = off;
      return start();
    },
    (e) => {
      if (!cancelled) set({ error: errorText(e), status: "fallback" });
    },
  );

  return {
    started,
    state: () => state,
    lastMessageAt: () => lastMessageAt,
    subscribe(listener) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    stop() {
      cancelled = true;
      if (timer !== undefined) clearTimeout(timer);
      unlisten?.();
      unlisten = null;
    },
  };
}

export interface MarketStreamState {
  status: string;
  quotes: QuoteMap;
  lastMessageAt: number | null;
  error: string;
  subscribedCount: number;
  capped: boolean;
}

const noStream = () => () => undefined;
const idleState = () => IDLE;

export function usePmexMarketStream(symbols: readonly string[], enabled = true): MarketStreamState {
  const { symbols: list, capped } = useMemo(() => streamSymbols(symbols), [symbols]);
  const key = list.join("\n");
  const listRef = useRef(list);
  listRef.current = list;
  const store = useQuoteStore();
  const records = useMemo(() => pmexQuotes(store), [store]);
  // A new object only at a flush that changed the PMEX quotes: at most one render per flush.
  const quotes: QuoteMap = useSyncExternalStore(store.subscribe, records.snapshot);
  const { invoke } = useServices();
  const stopWith = useRef(invoke);
  stopWith.current = invoke;
  const inShell = isInShell();
  const [stream, setStream] = useState<PmexStream | null>(null);

  useEffect(() => {
    if (!enabled || key === "" || !inShell) {
      setStream(null);
      return;
    }
    // Views of one window that stream the same list share one run.
    const held = store.hold(`${PMEX_MARKET_EVENT}\n${key}`, () => runPmexStream(listRef.current, invoke, records));
    setStream(held.stream);
    return held.release;
  }, [enabled, key, inShell, store, records, invoke]);

  useEffect(
    () => () => {
      if (isInShell()) streamCommands(() => stopWith.current("pmex_market_ws_stop")).catch(() => undefined);
    },
    [],
  );

  const live = useSyncExternalStore(stream?.subscribe ?? noStream, stream?.state ?? idleState);
  const state = !enabled || key === "" ? IDLE : !inShell ? { ...IDLE, status: "fallback" } : live;
  return { ...state, quotes, lastMessageAt: stream?.lastMessageAt() ?? null, subscribedCount: list.length, capped };
}
