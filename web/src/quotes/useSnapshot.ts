// The market snapshot of the app's market for the panels that read its lists: loaded on
// mount and whenever the market, the server or the services change. Its ticks go into the
// window's quote store (a REST adapter like the board's refresh), and the lists the panels
// read follow the store's live rows from then on.
import { useMemo } from "react";

import { useAppFields } from "../app/store";
import { marketSnapshotPath, snapshotList } from "../market/board";
import { useQuoteSnapshot, useQuoteStore } from "../market/quoteStore";
import { withLiveTicks } from "../market/useLiveQuote";
import { useServices } from "../services";
import { useKeptLoad, type KeptLoad } from "./useKeptLoad";

export type SnapshotFetcher = (path: string) => Promise<unknown>;

export function useSnapshot(fetcher?: SnapshotFetcher): KeptLoad<unknown> {
  const { marketCode, serverUrl } = useAppFields("marketCode", "serverUrl");
  const market = marketCode || "REG";
  const { oms } = useServices();
  const store = useQuoteStore();
  const live = useQuoteSnapshot();
  const fetch = fetcher ?? ((path: string) => oms.request("GET", path));
  const load = useKeptLoad(async () => {
    // Ticks the stream delivers while the answer is on its way stay newer than it.
    const stamp = store.nextStamp();
    const body = await fetch(marketSnapshotPath(marketCode));
    for (const key of ["ticks", "topMovers"]) for (const tick of snapshotList(body, key)) store.putAsOf(tick, market, stamp);
    return body;
  }, [marketCode, serverUrl, oms, store]);
  const data = useMemo(() => withLiveTicks(load.data, live.quotes, market), [load.data, live, market]);
  return { ...load, data };
}
