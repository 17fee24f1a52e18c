// The view hook of the OMS market store. The map lives as long as the view; each change
// of enabled, server or market tears the run down and starts a fresh one.
import { useEffect, useRef, useState } from "react";

import { useServices } from "../services";
import { MarketTickStore, OmsMarketRun } from "./omsMarketStream";
import { useQuoteStore } from "./quoteStore";
import type { TickMap } from "./marketTick";
import type { MarketStreamStatus } from "./status";

export interface OmsMarketStreamOptions {
  enabled?: boolean;
  serverUrl?: string | null;
  marketCode?: string | null;
  /** Ticks to merge at once, for example the snapshot's own. */
  seedTicks?: readonly unknown[] | null;
}

export interface OmsMarketStreamResult {
  /** The same map object for the view's whole life; re-read it when `version` moves. */
  ticks: TickMap;
  feedStatus: MarketStreamStatus;
  version: number;
}

export function useOmsMarketStream(options: OmsMarketStreamOptions = {}): OmsMarketStreamResult {
  const enabled = options.enabled ?? true;
  const serverUrl = options.serverUrl ?? "";
  const marketCode = options.marketCode || "REG";
  const seedTicks = options.seedTicks;
  const services = useServices();
  const streams = useQuoteStore();

  const storeRef = useRef<MarketTickStore | null>(null);
  if (storeRef.current === null) storeRef.current = new MarketTickStore();
  const store = storeRef.current;
  const [view, setView] = useState<{ version: number; feedStatus: MarketStreamStatus }>({
    version: 0,
    feedStatus: "idle",
  });

  // A seed list keeps the age it had when it first arrived: merged again for a new market,
  // it must not undo ticks the stream delivered since.
  const seedStamps = useRef(new WeakMap<object, number>());
  useEffect(() => {
    if (!Array.isArray(seedTicks)) return;
    let stamp = seedStamps.current.get(seedTicks);
    if (stamp === undefined) {
      stamp = store.nextStamp();
      seedStamps.current.set(seedTicks, stamp);
    }
    let merged = false;
    for (const tick of seedTicks) if (store.mergeAsOf(tick, marketCode, stamp)) merged = true;
    if (merged) setView((v) => ({ ...v, version: v.version + 1 }));
  }, [seedTicks, marketCode, store]);

  useEffect(() => {
    if (!enabled) return;
    const run = new OmsMarketRun(
      store,
      { serverUrl, marketCode, services, streams },
      {
        onFlush: (status, changed) => setView((v) => ({ feedStatus: status, version: changed ? v.version + 1 : v.version })),
      },
    );
    setView((v) => (v.feedStatus === run.status ? v : { ...v, feedStatus: run.status }));
    run.start();
    return () => run.stop();
  }, [enabled, serverUrl, marketCode, store, services, streams]);

  return { ticks: store.ticks, feedStatus: view.feedStatus, version: view.version };
}
