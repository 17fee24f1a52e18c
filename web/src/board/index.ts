// The Markets board and the market detail record it defines.
export { MarketsBoard, SEGMENT_TABS, STATE_TABS, feedDotTone } from "./MarketsBoard";
export { MarketDetailPane, type MarketDetailPaneProps } from "./MarketDetailPane";
export { MarketOverview } from "./MarketOverview";
export {
  marketDetailPath,
  detailMarketForSegment,
  type MarketDetail,
  type DetailLevel,
  type DetailQuote,
  type LevelSides,
} from "../market/detail";
export { pageOf, previousPage, nextPage, BOARD_PAGE_SIZE, type BoardPage } from "./paging";
export { useBoardDetail, type BoardDetail, type DetailFetcher } from "./useBoardDetail";
export { LatestRequest, loadLatest } from "./latest";
export { boardCells, liveQuote, paneHeader, paneLevels, referenceData, historyLines, DETAIL_LEVELS, HISTORY_ROWS } from "./cells";
export { topGainers, topLosers, indexLines, sectorChips } from "./overview";
