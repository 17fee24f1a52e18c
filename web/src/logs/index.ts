// The trade, outstanding and activity logs, the Message Window and Scrip Browse.
export { TradeLog, ActivityLog, MessageWindow } from "./LogPanels";
// The Outstanding Log lives with the blotter it shows.
export { OutstandingLog, OUTSTANDING_COLUMNS } from "../blotter/OutstandingLog";
export { ScripBrowse, SCRIP_COLUMNS, SCRIP_SEARCH_MODES, scripRows, type ScripRow, type ScripSearchMode } from "./ScripBrowse";
export { TRADE_LOG_COLUMNS, ACTIVITY_LOG_COLUMNS, MESSAGE_TABS, tradeLogRows, activityLogRows } from "./logRows";
