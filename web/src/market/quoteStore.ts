// One quote store per window: the map of quotes by symbol, a version that moves when the
// map changed, and one flush clock. Adapters (a feed socket, the OMS event stream, a REST
// refresh, design-mode moves, the PMEX market stream) write into it as messages arrive;
// views read it through `useQuoteVersion` and re-read the map when the version moves, so
// two views of one window share one stream and render together at one flush.
import { createContext, createElement, useContext, useSyncExternalStore, type ReactNode } from "react";

import { MarketTickStore, OMS_FLUSH_MS } from "./omsMarketStream";
import type { MarketTick } from "./marketTick";

export interface QuoteStore {
  /** The map itself, the same object for the store's life; read it after a version move. */
  readonly quotes: ReadonlyMap<string, MarketTick>;
  version(): number;
  /** Merges a tick that is news as of now; raw peer records are parsed by the adapter. */
  put(tick: unknown, marketCode: string): void;
  /** A stamp for a request about to be sent; its answer goes in with `putAsOf`. */
  nextStamp(): number;
  /** Merges a tick of an answer asked for at `stamp`: newer rows keep their fields. */
  putAsOf(tick: unknown, marketCode: string, stamp: number): void;
  /** Replaces a row outright (design-mode moves). */
  setRow(tick: MarketTick): void;
  /** Runs `listener` at the flush after the map changed. */
  subscribe(listener: () => void): () => void;
  /**
   * One stream shared by every view that wants it: `start` runs for the first holder and
   * the function it returns runs when the last one lets go.
   */
  hold(key: string, start: () => () => void): () => void;
  dispose(): void;
}

export function createQuoteStore(options: { flushMs?: number } = {}): QuoteStore {
  const ticks = new MarketTickStore();
  const listeners = new Set<() => void>();
  const held = new Map<string, { count: number; stop: () => void }>();
  let version = 0;
  const flush = () => {
    if (!ticks.dirty) return;
    ticks.dirty = false;
    version++;
    for (const listener of [...listeners]) listener();
  };
  const timer = setInterval(flush, options.flushMs ?? OMS_FLUSH_MS);
  const changed = (merged: boolean) => {
    if (merged) ticks.dirty = true;
  };
  return {
    quotes: ticks.ticks,
    version: () => version,
    put: (tick, marketCode) => changed(ticks.mergeLive(tick, marketCode)),
    nextStamp: () => ticks.nextStamp(),
    putAsOf: (tick, marketCode, stamp) => changed(ticks.mergeAsOf(tick, marketCode, stamp)),
    setRow(tick) {
      ticks.setRow(tick);
      ticks.dirty = true;
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    hold(key, start) {
      let entry = held.get(key);
      if (entry) entry.count++;
      else {
        entry = { count: 1, stop: () => {} };
        held.set(key, entry);
        entry.stop = start();
      }
      let released = false;
      return () => {
        if (released) return;
        released = true;
        const e = held.get(key);
        if (!e || --e.count > 0) return;
        held.delete(key);
        e.stop();
      };
    },
    dispose() {
      clearInterval(timer);
      for (const e of held.values()) e.stop();
      held.clear();
      listeners.clear();
    },
  };
}

const QuoteStoreContext = createContext<QuoteStore | null>(null);

export function QuoteStoreProvider({ store, children }: { store: QuoteStore; children?: ReactNode }) {
  return createElement(QuoteStoreContext.Provider, { value: store }, children);
}

export function useQuoteStore(): QuoteStore {
  const store = useContext(QuoteStoreContext);
  if (!store) throw new Error("useQuoteStore must be used inside <QuoteStoreProvider>");
  return store;
}

/** The store's version; the view renders again at each flush that changed the map. */
export function useQuoteVersion(): number {
  const store = useQuoteStore();
  return useSyncExternalStore(store.subscribe, store.version);
}
