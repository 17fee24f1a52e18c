// The toolbar-panel kit and the Detailed Quote, Top 30 Movers and Sector Performance panels.
export { ToolbarStatus, RefreshButton, GetButton, ReportActions, MetricRow, type ReportActionsProps, type LoadButtonProps } from "./kit";
export { todayIso, signClass, openPanelWindow } from "./kitHelpers";
export { useKeptLoad, type KeptLoad } from "./useKeptLoad";
export { useSnapshot, type SnapshotFetcher } from "./useSnapshot";
export { DetailedQuote, type QuoteFetcher } from "./DetailedQuote";
export { TopMovers } from "./TopMovers";
export { SectorPerformance } from "./SectorPerformance";
export { quoteMetrics, DEFAULT_QUOTE_SYMBOL, type Metric } from "./quoteMetrics";
export {
  MOVER_MODES,
  MOVER_COLUMNS,
  MOVERS_SHOWN,
  moversFromSnapshot,
  sortMovers,
  moverRows,
  companyText,
  type Mover,
  type MoverMode,
} from "./movers";
export { SECTOR_COLUMNS, OTHER_SECTOR, sectorsFromSnapshot, sectorsFromTicks, sectorRows, type SectorEntry } from "./sectors";
export { sortByNumber, type SortDirection } from "../market/sorting";
export { DASH, price2, volume, volumeOrZero, percent, signed2, textOrDash } from "../market/cellFormats";
