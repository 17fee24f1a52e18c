// The market depth panels (by order and by price) and the book rules behind them.
export {
  DepthBoard,
  MarketDepthByOrder,
  MarketDepthByPrice,
  DEPTH_MARKETS,
  ILLUSTRATIVE_LABEL,
  depthColumns,
  depthTableRows,
  type DepthMode,
  type DepthBoardProps,
} from "./DepthBoard";
export { useMarketDetail, noLevelsText, type MarketDetailState, type DepthFetcher } from "./useMarketDetail";
export {
  normalizeLevel,
  normalizeDepth,
  hasDepthLevels,
  illustrativeDepth,
  depthRowsByOrder,
  depthRowsByPrice,
  depthSummary,
  depthHeadline,
  priceFromText,
  MIN_DEPTH_ROWS,
  EMPTY_SUMMARY,
  type DepthLevel,
  type DepthRow,
  type DepthSummary,
  type LadderPrices,
} from "./levels";
