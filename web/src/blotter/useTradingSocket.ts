// Starts the native trading stream, keeps the blotter from its messages, retries a start
// that fails and starts a stream that ended again. Native runs a stream's start and stop
// in the order they were sent.
import { useEffect, useRef } from "react";

import { useAppStore, useAppFields } from "../app/store";
import { restartDelayMs } from "../market/backoff";
import { useServices } from "../services";
import { listen, rejectionText, type UnlistenFn } from "../shell";
import { blotterAccountId, engineRows } from "./rows";
import { TRADING_EVENT, handleTradingMessage, mergeReload, messageKind, orderMessageId, type TradingContext } from "./tradingMessages";

export { TRADING_EVENT };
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
    const { invoke, settings, engine } = services;
    const uat = services.traits.engineTestAccount;
    let running = true;
    let retry: number | undefined;
    let unlisten: UnlistenFn | null = null;
    // Restarts since the stream was last open; the engine ending the session stops them.
    let restarts = 0;
    let sessionEnded = false;
    // Orders may have changed while no stream ran: the next open reloads them.
    let reloadOnOpen = false;
    // Ids of the orders the stream changed while a reload was on its way.
    let reloading: Set<string> | null = null;
    const ctx: TradingContext = { stateRef, patch, resetSession, cursor, isUat: () => uat };

    const reload = async () => {
      const touched = new Set<string>();
      reloading = touched;
      const reply = await engine.listOrders({ accountId: blotterAccountId(stateRef.current) });
      if (!running || reloading !== touched) return;
      reloading = null;
      // A failed reload keeps what is shown; the stream goes on updating it.
      if (reply.ok) patch({ blotterOrders: mergeReload(engineRows(reply.body), stateRef.current.blotterOrders, touched) });
    };

    const later = (ms: number) => {
      window.clearTimeout(retry);
      retry = window.setTimeout(() => {
        retry = undefined;
        void start();
      }, ms);
    };

    const restartAfterEnd = () => {
      if (sessionEnded || retry !== undefined) return;
      restarts += 1;
      reloadOnOpen = true;
      later(restartDelayMs(restarts));
    };

    const onMessage = (payload: unknown) => {
      const kind = messageKind(payload);
      const id = orderMessageId(payload);
      if (id !== null) reloading?.add(id);
      // The engine's own full list replaces whatever a reload would bring.
      if (kind?.type === "snapshot") reloading = null;
      handleTradingMessage(payload, ctx);
      if (kind?.type === "session_end") sessionEnded = true;
      else if (kind?.status === "open") {
        restarts = 0;
        if (reloadOnOpen) {
          reloadOnOpen = false;
          void reload();
        }
      } else if (kind?.status === "error" || kind?.status === "closed") restartAfterEnd();
    };

    const start = async () => {
      unlisten?.();
      unlisten = null;
      try {
        const off = await listen(TRADING_EVENT, (e) => {
          if (running) onMessage(e.payload);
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
        reloadOnOpen = true;
        later(START_RETRY_MS);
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
