// Market data for the views: the window's quote store and its adapters (the market-data
// feed, the OMS event stream and its REST refresh, the design moves), their row rules and
// status labels.
export { resolveFeedUrl, DEFAULT_FEED_URL, FEED_URL_KEY, FEED_PATH } from "./feedUrl";
export { ticksToPrice, normalizeFeedMessage, mergeFeedUpdate, type FeedUpdate, type FeedUpdateType } from "./feedMessages";
export { feedReconnectDelay, FEED_RETRY_BASE_MS, FEED_RETRY_FACTOR, FEED_RETRY_MAX_MS } from "./backoff";
export { MarketFeedRun, FEED_FLUSH_MS, FEED_SOURCE, feedQuotes, type FeedState, type SocketFactory } from "./marketFeed";
export { useMarketFeed, type MarketFeedOptions, type MarketFeedResult } from "./useMarketFeed";

export { feedStatusLabel, type MarketStatus } from "./status";
export { normalizeMarketTick, mergeMarketTick, type MarketTick, type QuoteMap, type TickMap } from "./marketTick";
export { MAX_SYMBOLS, MAX_SYMBOL_LENGTH } from "./limits";
export { moveRows, startDesignMoves, DESIGN_MOVES_KEY, DESIGN_MOVE_MS, DESIGN_MOVES, DESIGN_JITTER } from "./designMoves";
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
export { OmsMarketRun, OMS_FLUSH_MS, OMS_REFRESH_MS } from "./omsMarketStream";
export { useOmsMarketStream, type OmsMarketStreamOptions, type OmsMarketStreamResult } from "./useOmsMarketStream";
export {
  createQuoteStore,
  QuoteStoreProvider,
  useQuoteSnapshot,
  useQuoteStore,
  useQuoteVersion,
  type QuoteSnapshot,
  type QuoteStore,
} from "./quoteStore";
export { round4 } from "./numbers";
