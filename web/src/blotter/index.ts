// The engine status poller, the trading stream that keeps the blotter, and the
// Outstanding Log that shows it.
export { useEngineStatusPoller } from "./useEngineStatusPoller";
export { useTradingSocket, TRADING_EVENT, START_RETRY_MS } from "./useTradingSocket";
export {
  pollOutcome,
  statusBanner,
  uatTradingItem,
  tradingReplyCode,
  POLL_INTERVAL_MS,
  type PollReplies,
  type PollOutcome,
} from "./statusPoll";
export { handleTradingMessage, applyOrderRow, resumableCursor, type TradingContext } from "./tradingMessages";
export { OutstandingLog, OUTSTANDING_COLUMNS } from "./OutstandingLog";
export { engineRows, blotterAccountId } from "./rows";
export { newestFirst } from "./newestFirst";
export { useFollowedOrders, type FollowedOrders } from "./useFollowedOrders";
