// The detail pane's record: fetched whenever the selected symbol or the segment changes;
// an answer that arrives after either moved on is dropped.
import { useEffect, useRef, useState } from "react";

import { errorText } from "../format";
import { useServices } from "../services";
import { detailMarketForSegment, marketDetailPath, type MarketDetail } from "../market/detail";
import { LatestRequest, loadLatest } from "./latest";

export type BoardDetail = { symbol: string; loading: true } | { symbol: string; body: MarketDetail } | { symbol: string; error: string };

export type DetailFetcher = (path: string) => Promise<MarketDetail>;

export function useBoardDetail(symbol: string | null | undefined, segment: string, fetcher?: DetailFetcher): BoardDetail | null {
  const { oms } = useServices();
  const [detail, setDetail] = useState<BoardDetail | null>(null);
  const latest = useRef(new LatestRequest());
  const fetchNow: DetailFetcher = fetcher ?? ((path) => oms.request<MarketDetail>("GET", path));
  const fetcherRef = useRef(fetchNow);
  fetcherRef.current = fetchNow;

  useEffect(() => {
    const requests = latest.current;
    if (!symbol) {
      requests.cancel();
      setDetail(null);
      return;
    }
    setDetail({ symbol, loading: true });
    void loadLatest(
      requests,
      () => fetcherRef.current(marketDetailPath(symbol, detailMarketForSegment(segment))),
      (outcome) => setDetail("body" in outcome ? { symbol, body: outcome.body ?? {} } : { symbol, error: outcome.error }),
      errorText,
    );
    return () => requests.cancel();
  }, [symbol, segment]);

  return detail;
}
