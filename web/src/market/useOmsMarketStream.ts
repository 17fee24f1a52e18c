// The Markets board's view of the window's quote store. One OMS run per window, server and
// market, held by every board that shows them; the rows live as long as the window.
import { useEffect, useRef, useState } from "react";

import { useServices } from "../services";
import { OmsMarketRun } from "./omsMarketStream";
import { useQuoteSnapshot, useQuoteStore, type QuoteSnapshot } from "./quoteStore";
import type { QuoteMap } from "./marketTick";
import type { MarketStatus } from "./status";

export interface OmsMarketStreamOptions {
  enabled?: boolean;
  serverUrl?: string | null;
  marketCode?: string | null;
  /** Ticks to merge at once, for example the snapshot's own. */
  seedTicks?: readonly unknown[] | null;
}

export interface OmsMarketStreamResult {
  /** The same map object for the window's whole life; re-read it when `version` moves. */
  ticks: QuoteMap;
  feedStatus: MarketStatus;
  version: number;
  /** The map as of the last flush: a new object whenever `version` moves. */
  snapshot: QuoteSnapshot;
}

export function useOmsMarketStream(options: OmsMarketStreamOptions = {}): OmsMarketStreamResult {
  const enabled = options.enabled ?? true;
  const serverUrl = options.serverUrl ?? "";
  const marketCode = options.marketCode || "REG";
  const seedTicks = options.seedTicks;
  const services = useServices();
  const store = useQuoteStore();
  const snapshot = useQuoteSnapshot();
  const [run, setRun] = useState<OmsMarketRun | null>(null);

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
    for (const tick of seedTicks) if (store.putAsOf(tick, marketCode, stamp)) merged = true;
    if (merged) store.flushNow();
  }, [seedTicks, marketCode, store]);

  useEffect(() => {
    if (!enabled) {
      setRun(null);
      return;
    }
    const mode = services.live ? "stream" : "design";
    const held = store.hold(`oms-market\n${mode}\n${serverUrl}\n${marketCode}`, () => {
      const started = new OmsMarketRun(store, { serverUrl, marketCode, services });
      started.start();
      return started;
    });
    setRun(held.stream);
    return held.release;
  }, [enabled, serverUrl, marketCode, store, services]);

  return { ticks: store.quotes, feedStatus: run?.status ?? "idle", version: snapshot.version, snapshot };
}
