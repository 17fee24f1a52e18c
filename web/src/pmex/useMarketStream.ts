// Live PMEX quotes: starts the native market stream for a watch list, keeps the ticks in
// the window's quote store (outside React state) and restarts the stream with back-off.
import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";

import { errorText } from "../format";
import { useServices } from "../services";
import { isInShell, listen, type UnlistenFn } from "../shell";
import {
  STREAM_INTERVAL_S,
  createQuoteBuffer,
  createSerialQueue,
  readStreamMessage,
  restartDelayMs,
  streamSymbols,
  type QuoteBuffer,
  type QuoteMap,
} from "./live";

export const PMEX_MARKET_EVENT = "pmex-market";

/** This window's live PMEX quotes. */
export const pmexQuoteStore: QuoteBuffer = createQuoteBuffer();

// Native runs start and stop as separate tasks: sending them one at a time, in order,
// keeps a late stop from ending a newer stream.
const streamCommands = createSerialQueue();

export interface MarketStreamState {
  status: string;
  quotes: QuoteMap;
  lastMessageAt: number | null;
  error: string;
  subscribedCount: number;
  capped: boolean;
}

export function usePmexMarketStream(symbols: readonly string[], enabled = true, store: QuoteBuffer = pmexQuoteStore): MarketStreamState {
  const { symbols: list, capped } = useMemo(() => streamSymbols(symbols), [symbols]);
  const key = list.join("\n");
  const listRef = useRef(list);
  listRef.current = list;
  const [status, setStatusState] = useState("idle");
  const [error, setErrorState] = useState("");
  // Every tick says "open": compare first, so a message that changes nothing costs React nothing.
  const shown = useRef({ status: "idle", error: "" });
  const setStatus = (next: string) => {
    if (shown.current.status === next) return;
    shown.current.status = next;
    setStatusState(next);
  };
  const setError = (next: string) => {
    if (shown.current.error === next) return;
    shown.current.error = next;
    setErrorState(next);
  };
  const lastMessageAt = useRef<number | null>(null);
  const quotes = useSyncExternalStore(store.subscribe, store.snapshot);
  const { invoke } = useServices();
  const stopWith = useRef(invoke);
  stopWith.current = invoke;

  useEffect(() => {
    if (!enabled || key === "") {
      setStatus("idle");
      return;
    }
    if (!isInShell()) {
      setStatus("fallback");
      return;
    }
    const streamed = listRef.current;
    let cancelled = false;
    let restarts = 0;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let unlisten: UnlistenFn | null = null;

    const start = () => {
      setStatus(restarts > 0 ? "reconnecting" : "connecting");
      streamCommands(() => invoke("pmex_market_ws_start", { symbols: streamed, interval: STREAM_INTERVAL_S })).catch((e) => {
        if (cancelled) return;
        setError(errorText(e));
        setStatus("fallback");
      });
    };
    const scheduleRestart = () => {
      if (cancelled || timer !== undefined) return;
      restarts += 1;
      timer = setTimeout(() => {
        timer = undefined;
        if (!cancelled) start();
      }, restartDelayMs(restarts));
    };

    listen(PMEX_MARKET_EVENT, (event) => {
      if (cancelled || event.payload == null) return;
      const message = readStreamMessage(event.payload);
      if (message.kind === "tick") {
        store.put(message.symbol, message.quote);
        lastMessageAt.current = Date.now();
        setStatus("open");
        setError("");
      } else if (message.kind === "status") {
        setStatus(message.status);
        if (message.status === "open") {
          restarts = 0;
          setError("");
        } else if (message.status === "error" || message.status === "closed") {
          if (message.error !== null) setError(message.error);
          scheduleRestart();
        }
      }
    }).then(
      (off) => {
        if (cancelled) return off();
        unlisten = off;
        start();
      },
      (e) => {
        if (cancelled) return;
        setError(errorText(e));
        setStatus("fallback");
      },
    );

    return () => {
      cancelled = true;
      if (timer !== undefined) clearTimeout(timer);
      unlisten?.();
    };
  }, [enabled, key, store, invoke]);

  useEffect(
    () => () => {
      if (isInShell()) streamCommands(() => stopWith.current("pmex_market_ws_stop")).catch(() => undefined);
    },
    [],
  );

  return { status, quotes, lastMessageAt: lastMessageAt.current, error, subscribedCount: list.length, capped };
}
