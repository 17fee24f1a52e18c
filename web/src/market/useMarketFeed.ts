// Market Watch's view of the window's quote store. With a market behind the services the
// feed socket fills the feed's rows; design services have none, so the view holds the
// window's design moves and reads the demo rows, dialling nothing. Views of one window
// with the same address and market share one socket.
import { useEffect, useState } from "react";

import { useServices } from "../services";
import { DESIGN_MOVES_KEY, startDesignMoves } from "./designMoves";
import { feedQuotes, MarketFeedRun, type FeedState, type SocketFactory } from "./marketFeed";
import { resolveFeedUrl } from "./feedUrl";
import type { QuoteMap } from "./marketTick";
import { useQuoteSnapshot, useQuoteStore, type QuoteIdle, type QuoteSnapshot } from "./quoteStore";
import type { MarketStatus } from "./status";

export interface MarketFeedOptions {
  enabled?: boolean;
  marketCode?: string | null;
  serverUrl?: string | null;
  /** For tests: how a socket is opened. */
  socketFactory?: SocketFactory;
  /** While the view is not on screen: what it still follows (see `useQuoteSnapshot`). */
  idle?: QuoteIdle;
}

export interface MarketFeedResult {
  /** The same map object for the window's whole life; re-read it when `version` moves. */
  quotes: QuoteMap;
  version: number;
  /** The map as of the last flush: a new object whenever `version` moves. */
  snapshot: QuoteSnapshot;
  feedStatus: MarketStatus;
  error: string | null;
  feedUrl: string;
  symbolCount: number;
}

/** What the view reads of its source. */
interface FeedSource {
  quotes: QuoteMap;
  state(): FeedState;
}

const DESIGN_STATE: FeedState = { status: "live", error: null, url: "" };

export function useMarketFeed(options: MarketFeedOptions = {}): MarketFeedResult {
  const enabled = options.enabled ?? true;
  const marketCode = options.marketCode || "REG";
  const serverUrl = options.serverUrl ?? "";
  const factory = options.socketFactory;
  const services = useServices();
  const store = useQuoteStore();
  const [source, setSource] = useState<FeedSource | null>(null);

  useEffect(() => {
    if (!enabled) {
      setSource(null);
      return;
    }
    if (!services.live) {
      const held = store.hold(DESIGN_MOVES_KEY, () => startDesignMoves(store, services.oms, marketCode));
      setSource({ quotes: store.quotes, state: () => DESIGN_STATE });
      return held.release;
    }
    // The address is worked out once per run: a changed setting counts from the next one.
    const url = resolveFeedUrl(serverUrl || services.settings.omsServerUrl());
    const held = store.hold(`feed\n${url}\n${marketCode}`, () => {
      const run = new MarketFeedRun(store, url, marketCode, factory);
      run.start();
      return run;
    });
    setSource(held.stream);
    return held.release;
  }, [enabled, marketCode, serverUrl, factory, store, services]);

  const quotes = source?.quotes ?? feedQuotes(store).records;
  const snapshot = useQuoteSnapshot(quotes, options.idle);
  const state = source?.state() ?? { status: "idle", error: null, url: "" };
  return {
    quotes,
    version: snapshot.version,
    snapshot,
    feedStatus: state.status,
    error: state.error,
    feedUrl: state.url,
    symbolCount: quotes.size,
  };
}
