// Market data for the views: the market-data feed (Market Watch), the OMS event-stream
// market store (Markets board and the panels that read the snapshot), their row rules
// and status labels.
export { resolveFeedUrl, DEFAULT_FEED_URL, FEED_URL_KEY, FEED_PATH } from "./feedUrl";
export { ticksToPrice, normalizeFeedMessage, mergeFeedUpdate, type FeedUpdate, type FeedUpdateType, type FeedQuote } from "./feedMessages";
export { feedReconnectDelay, FEED_RETRY_BASE_MS, FEED_RETRY_FACTOR, FEED_RETRY_MAX_MS } from "./backoff";
export { MarketFeedRun, FEED_FLUSH_MS, type QuoteMap, type FeedSnapshot, type SocketFactory } from "./marketFeed";
export { useMarketFeed, type MarketFeedOptions, type MarketFeedResult } from "./useMarketFeed";

export { feedStatusLabel, type MarketStreamStatus, type FeedStatus } from "./status";
export { normalizeMarketTick, mergeMarketTick, type MarketTick, type TickMap } from "./marketTick";
export {
  buildBoardRows,
  filterBoardRows,
  searchScrips,
  compareSymbols,
  marketSnapshotPath,
  snapshotList,
  type MarketSnapshot,
  type SnapshotSymbol,
  type BoardRow,
  type BoardFilter,
  type ScripSearch,
} from "./board";
export { MarketTickStore, OmsMarketRun, OMS_FLUSH_MS, OMS_REFRESH_MS } from "./omsMarketStream";
export { useOmsMarketStream, type OmsMarketStreamOptions, type OmsMarketStreamResult } from "./useOmsMarketStream";
export { createQuoteStore, QuoteStoreProvider, useQuoteStore, useQuoteVersion, type QuoteStore } from "./quoteStore";
export { finiteNumber, round4, isRecord } from "./numbers";
