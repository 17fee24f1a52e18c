// One quote store per window: the map of quotes by symbol, a version that moves when the
// map changed, and one flush clock. Adapters (the OMS event stream and its REST refresh,
// the REST answers of the quote panels, design-mode moves, the feed socket, the PMEX
// market stream) write into it as messages arrive; views read it through
// `useQuoteSnapshot`, whose identity moves with the version of the map it reads, so two
// views of one window share one stream and render together at one flush. A source whose
// rows follow rules of their own (the feed's, counted from the first trade the page saw;
// PMEX's whole records) keeps them in its own map, with a version of its own that moves
// at the same flush; a view of another map sits that flush out.
import { createContext, createElement, useCallback, useContext, useMemo, useSyncExternalStore, type ReactNode } from "react";

import { MAX_SYMBOLS } from "./limits";
import { MarketTickStore, OMS_FLUSH_MS } from "./tickStore";
import type { MarketTick } from "./marketTick";

export interface HeldStream {
  started: Promise<unknown>;
  stop: () => void;
}

/** A source's own records by symbol, kept whole. */
export interface SourceRecords<R> {
  /** The same map for the store's life; re-read it after a version move. */
  readonly records: ReadonlyMap<string, R>;
  /** Keeps `record` as the one of `symbol`, replacing the previous one whole. */
  put(symbol: string, record: R): void;
  /** The records as an object that is new only after a flush that changed them. */
  snapshot(): Readonly<Record<string, R>>;
  clear(): void;
}

export interface QuoteStore {
  /** The map itself, the same object for the store's life; read it after a version move. */
  readonly quotes: ReadonlyMap<string, MarketTick>;
  version(): number;
  /** The version of one map of the store (its quotes or a source's records): it moves only at a flush that changed that map. */
  versionOf(map: ReadonlyMap<string, unknown>): number;
  /** Merges a tick that is news as of now; raw peer records are parsed by the adapter. */
  put(tick: unknown, marketCode: string): boolean;
  /** A stamp for a request about to be sent; its answer goes in with `putAsOf`. */
  nextStamp(): number;
  /** Merges a tick of an answer asked for at `stamp`: newer rows keep their fields. */
  putAsOf(tick: unknown, marketCode: string, stamp: number): boolean;
  /** Replaces a row outright (design-mode moves). */
  setRow(tick: MarketTick): void;
  /**
   * The records of source `name`, the same object for each call; `flushMs` asks the
   * window's one clock to tick at least that often.
   */
  records<R>(name: string, options?: { flushMs?: number }): SourceRecords<R>;
  /** Marks the store changed without a new row (a source's status moved): it reaches the views at the next flush. */
  touch(): void;
  /** Flushes now rather than at the next tick of the clock (rows a view waits for, such as a seed). */
  flushNow(): void;
  /** Runs `listener` at the flush after the map changed. */
  subscribe(listener: () => void): () => void;
  /**
   * One stream shared by every view that wants it: `start` runs for the first holder, its
   * `stop` when the last one lets go; every holder sees the one start's outcome.
   */
  hold<S extends HeldStream>(key: string, start: () => S): { stream: S; started: Promise<unknown>; release: () => void };
  dispose(): void;
}

export function createQuoteStore(options: { flushMs?: number } = {}): QuoteStore {
  const ticks = new MarketTickStore();
  const listeners = new Set<() => void>();
  const held = new Map<string, { count: number; stream: HeldStream }>();
  const sources = new Map<string, SourceRecords<unknown>>();
  const staleAtFlush = new Set<() => void>();
  let every = options.flushMs ?? OMS_FLUSH_MS;
  let version = 0;
  // Each map keeps a version of its own, so a view of one map does not render again for
  // another map's rows (the feed's flood leaves the OMS views alone).
  const mapVersions = new Map<ReadonlyMap<string, unknown>, number>();
  const changedMaps = new Set<ReadonlyMap<string, unknown>>();
  let allChanged = false;
  const flush = () => {
    if (!ticks.dirty) return;
    ticks.dirty = false;
    for (const stale of staleAtFlush) stale();
    staleAtFlush.clear();
    const moved = allChanged ? [ticks.ticks, ...[...sources.values()].map((s) => s.records)] : [...changedMaps];
    for (const map of moved) mapVersions.set(map, (mapVersions.get(map) ?? 0) + 1);
    changedMaps.clear();
    allChanged = false;
    version++;
    for (const listener of [...listeners]) listener();
  };
  // The clock starts with the first change, so a window without quotes runs no timer.
  let timer: ReturnType<typeof setInterval> | null = null;
  const changed = (merged: boolean, map: ReadonlyMap<string, unknown> = ticks.ticks) => {
    if (merged) {
      ticks.dirty = true;
      changedMaps.add(map);
      timer ??= setInterval(flush, every);
    }
    return merged;
  };
  const sourceRecords = <R>(): SourceRecords<R> => {
    const records = new Map<string, R>();
    let shown: Readonly<Record<string, R>> | null = null;
    const forget = () => void (shown = null);
    const touched = () => {
      staleAtFlush.add(forget);
      changed(true, records);
    };
    return {
      records,
      put(symbol, record) {
        if (!records.has(symbol) && records.size >= MAX_SYMBOLS) return;
        records.set(symbol, record);
        touched();
      },
      snapshot: () => (shown ??= Object.fromEntries(records)),
      clear() {
        if (records.size === 0) return;
        records.clear();
        touched();
      },
    };
  };
  return {
    quotes: ticks.ticks,
    version: () => version,
    versionOf: (map) => mapVersions.get(map) ?? 0,
    put: (tick, marketCode) => changed(ticks.mergeLive(tick, marketCode)),
    nextStamp: () => ticks.nextStamp(),
    putAsOf: (tick, marketCode, stamp) => changed(ticks.mergeAsOf(tick, marketCode, stamp)),
    setRow(tick) {
      ticks.setRow(tick);
      changed(true);
    },
    // A status is read beside every map, so its move reaches the views of all of them.
    touch() {
      allChanged = true;
      changed(true);
    },
    flushNow: flush,
    records<R>(name: string, asked: { flushMs?: number } = {}) {
      if (asked.flushMs !== undefined && asked.flushMs < every) {
        every = asked.flushMs;
        if (timer !== null) {
          clearInterval(timer);
          timer = setInterval(flush, every);
        }
      }
      let source = sources.get(name);
      if (!source) {
        source = sourceRecords<unknown>();
        sources.set(name, source);
      }
      // Each name belongs to one adapter, which always asks with its one record type.
      return source as SourceRecords<R>;
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    hold<S extends HeldStream>(key: string, start: () => S) {
      let entry = held.get(key);
      if (entry) entry.count++;
      else {
        entry = { count: 1, stream: start() };
        // Each holder reads the outcome; a start nobody waits for must not go unhandled.
        entry.stream.started.catch(() => undefined);
        held.set(key, entry);
      }
      const mine = entry;
      // One key is held by one kind of stream, so its holders all get the type they started.
      const stream = mine.stream as S;
      let released = false;
      const release = () => {
        if (released) return;
        released = true;
        if (held.get(key) !== mine || --mine.count > 0) return;
        held.delete(key);
        mine.stream.stop();
      };
      return { stream, started: mine.stream.started, release };
    },
    dispose() {
      if (timer !== null) clearInterval(timer);
      timer = null;
      for (const e of held.values()) e.stream.stop();
      held.clear();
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

/**
 * A map as of one flush. The map itself changes in place; the snapshot is a new object at
 * each flush, so it can stand in a hook's dependencies for the map's contents.
 */
export interface QuoteSnapshot<R = MarketTick> {
  readonly quotes: ReadonlyMap<string, R>;
  readonly version: number;
}

/**
 * A view that is not on screen: its snapshot moves only when the row of `follow` changes
 * (the one row it still acts on), and at once to the current map when it is shown again.
 */
export interface QuoteIdle {
  idle: boolean;
  follow?: string;
}

/** The store's quotes, or a source's own map, as a snapshot that moves at each flush that changed that map. */
export function useQuoteSnapshot(map?: undefined, idle?: QuoteIdle): QuoteSnapshot;
export function useQuoteSnapshot<R>(map: ReadonlyMap<string, R>, idle?: QuoteIdle): QuoteSnapshot<R>;
export function useQuoteSnapshot(map?: ReadonlyMap<string, unknown>, idle?: QuoteIdle): QuoteSnapshot<unknown> {
  const store = useQuoteStore();
  const quotes = map ?? store.quotes;
  const hidden = idle?.idle === true;
  const follow = idle?.follow ?? "";
  const read = useCallback(
    (): unknown => (hidden ? (follow === "" ? null : (quotes.get(follow) ?? null)) : store.versionOf(quotes)),
    [hidden, follow, quotes, store],
  );
  const mark = useSyncExternalStore(store.subscribe, read);
  return useMemo(() => ({ quotes, version: typeof mark === "number" ? mark : store.versionOf(quotes) }), [quotes, mark, store]);
}
