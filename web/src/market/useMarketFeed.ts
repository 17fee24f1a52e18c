// The view hook of the market-data feed. The quote map lives as long as the view: a new
// market or server reconnects the socket but keeps the rows already there.
import { useEffect, useRef, useState } from "react";

import { useServices } from "../services";
import { resolveFeedUrl } from "./feedUrl";
import { MarketFeedRun, type FeedSnapshot, type QuoteMap, type SocketFactory } from "./marketFeed";
import type { FeedStatus } from "./status";

export interface MarketFeedOptions {
  enabled?: boolean;
  marketCode?: string | null;
  serverUrl?: string | null;
  /** For tests: how a socket is opened. */
  socketFactory?: SocketFactory;
}

export interface MarketFeedResult {
  /** The same map object for the view's whole life; re-read it when `version` moves. */
  quotes: QuoteMap;
  version: number;
  feedStatus: FeedStatus;
  error: string | null;
  feedUrl: string;
  symbolCount: number;
}

export function useMarketFeed(options: MarketFeedOptions = {}): MarketFeedResult {
  const enabled = options.enabled ?? true;
  const marketCode = options.marketCode || "REG";
  const serverUrl = options.serverUrl ?? "";
  const factory = options.socketFactory;
  const { settings } = useServices();

  const quotesRef = useRef<QuoteMap | null>(null);
  if (quotesRef.current === null) quotesRef.current = new Map();
  const quotes = quotesRef.current;
  const versionRef = useRef(0);
  const [view, setView] = useState<Omit<FeedSnapshot, "version"> & { version: number }>({
    version: 0,
    feedStatus: "idle",
    error: null,
    feedUrl: "",
    symbolCount: 0,
  });

  useEffect(() => {
    if (!enabled) {
      setView((v) => (v.feedStatus === "idle" ? v : { ...v, feedStatus: "idle" }));
      return;
    }
    const url = resolveFeedUrl(serverUrl || settings.omsServerUrl());
    // The view's counter keeps growing across runs, so it never sees an old version again.
    let runVersion = -1;
    const publish = (s: FeedSnapshot) => {
      if (s.version !== runVersion) {
        runVersion = s.version;
        versionRef.current++;
      }
      setView({ ...s, version: versionRef.current });
    };
    const run = new MarketFeedRun(quotes, url, marketCode, publish, factory);
    run.start();
    publish(run.snapshot());
    return () => run.stop();
  }, [enabled, marketCode, serverUrl, factory, quotes]);

  return { quotes, ...view };
}
