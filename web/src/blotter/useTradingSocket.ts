// Starts the native trading stream, keeps the blotter from its messages, and retries a
// start that fails.
import { useEffect, useRef } from "react";

import { useApp } from "../app/store";
import { getEngineOrigin, getEngineUrl, invokeCommand, isDesignMode } from "../services";
import { invoke, listen, rejectionText, type UnlistenFn } from "../shell";
import { isUatActive } from "../uat";
import { handleTradingMessage, type TradingContext } from "./tradingMessages";

export const TRADING_EVENT = "engine-trading";
export const START_RETRY_MS = 5_000;

// Native runs the two commands as independent tasks, so a stop sent just before a start
// could land after it and end the new stream. A start waits for the last stop's answer,
// but not for ever: a stop that never answers must not keep the blotter dark.
let lastStop: Promise<unknown> = Promise.resolve();
const STOP_WAIT_MS = 2_000;

function stopSettled(): Promise<unknown> {
  let timer: number | undefined;
  const wait = new Promise((resolve) => (timer = window.setTimeout(resolve, STOP_WAIT_MS)));
  return Promise.race([lastStop, wait]).finally(() => window.clearTimeout(timer));
}

export function useTradingSocket({ enabled = true }: { enabled?: boolean } = {}): void {
  const { demoMode, user, uatMode, patch, resetSession, stateRef } = useApp();
  const active = enabled && !demoMode && !isDesignMode() && user != null;
  // Lives as long as the view, so a restarted stream resumes after the last order seen.
  const cursor = useRef<number | null>(null);

  useEffect(() => {
    if (!active) return;
    let running = true;
    let retry: number | undefined;
    let unlisten: UnlistenFn | null = null;
    const ctx: TradingContext = {
      stateRef,
      patch,
      resetSession,
      cursor,
      isUat: () => stateRef.current.uatMode || isUatActive(),
    };

    const start = async () => {
      unlisten?.();
      unlisten = null;
      try {
        const off = await listen(TRADING_EVENT, (e) => {
          if (running) handleTradingMessage(e.payload, ctx);
        });
        if (!running) {
          off();
          return;
        }
        unlisten = off;
        await stopSettled();
        if (!running) return;
        await invokeCommand("trading_ws_start", {
          engineUrl: getEngineUrl(),
          origin: getEngineOrigin(),
          cursor: cursor.current,
        });
      } catch (e) {
        if (!running) return;
        patch({ tradingWsStatus: "error", tradingWsError: rejectionText(e) });
        retry = window.setTimeout(() => void start(), START_RETRY_MS);
      }
    };

    void start();
    return () => {
      running = false;
      window.clearTimeout(retry);
      unlisten?.();
      unlisten = null;
      // Straight to native: the stop must reach the bridge even once design mode is on.
      lastStop = invoke("trading_ws_stop").catch(() => undefined);
    };
  }, [active, uatMode, patch, resetSession, stateRef]);
}
