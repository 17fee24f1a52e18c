// The columns of the Trade Log and the Activity Log, the Message Window's tabs, and the
// table rows built from the session's log lines.
import type { ActivityEntry, TradeLogEntry } from "../services";
import { altRow, sideCell, type ColumnDef, type TableRow } from "../table";

export const TRADE_LOG_COLUMNS: readonly ColumnDef[] = [
  { key: "time", label: "Time", width: 80, minWidth: 56 },
  { key: "symbol", label: "Symbol", width: 64, minWidth: 48 },
  { key: "side", label: "Side", width: 52, minWidth: 40 },
  { key: "qty", label: "Qty", width: 72, minWidth: 48 },
  { key: "price", label: "Price", width: 72, minWidth: 52 },
  { key: "status", label: "Status", width: 80, minWidth: 56 },
];

export function tradeLogRows(entries: readonly TradeLogEntry[]): TableRow[] {
  return entries.map((e, i) => ({ id: i, ...e, cells: { side: sideCell(e.side) }, ...altRow(i) }));
}

export const ACTIVITY_LOG_COLUMNS: readonly ColumnDef[] = [
  { key: "time", label: "Time", width: 80, minWidth: 56 },
  { key: "event", label: "Event", width: 88, minWidth: 56 },
  { key: "detail", label: "Detail", width: 280, minWidth: 120 },
];

export function activityLogRows(entries: readonly ActivityEntry[]): TableRow[] {
  return entries.map((e, i) => ({ id: i, ...e, ...altRow(i) }));
}

export const MESSAGE_TABS = ["Activity", "Orders", "Announcement", "News", "Alerts", "Margin Calls"] as const;
