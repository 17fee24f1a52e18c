// Starts the native trading stream, keeps the blotter from its messages, and retries a
// start that fails. Native runs a stream's start and stop in the order they were sent.
import { useEffect, useRef } from "react";

import { useAppStore, useAppFields } from "../app/store";
import { useServices } from "../services";
import { listen, rejectionText, type UnlistenFn } from "../shell";
import { handleTradingMessage, type TradingContext } from "./tradingMessages";

export const TRADING_EVENT = "engine-trading";
export const START_RETRY_MS = 5_000;

export function useTradingSocket({ enabled = true }: { enabled?: boolean } = {}): void {
  const { user } = useAppFields("user");
  const { patch, resetSession, stateRef } = useAppStore();
  const services = useServices();
  const active = enabled && services.live && user != null;
  // Lives as long as the view, so a restarted stream resumes after the last order seen.
  const cursor = useRef<number | null>(null);

  useEffect(() => {
    if (!active) return;
    const { invoke, settings } = services;
    const uat = services.traits.engineTestAccount;
    let running = true;
    let retry: number | undefined;
    let unlisten: UnlistenFn | null = null;
    const ctx: TradingContext = { stateRef, patch, resetSession, cursor, isUat: () => uat };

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
        await invoke("trading_ws_start", {
          engineUrl: settings.engineUrl(),
          origin: settings.engineOrigin(),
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
      invoke("trading_ws_stop").catch(() => undefined);
    };
  }, [active, services, patch, resetSession, stateRef]);
}
