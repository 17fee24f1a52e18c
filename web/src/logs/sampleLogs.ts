// The fixed lines of the Trade Log, the Activity Log and the Message Window; these three
// panels are not connected to a data source.
import { altRow, sideCell, type ColumnDef, type TableRow } from "../table";

export const TRADE_LOG_COLUMNS: readonly ColumnDef[] = [
  { key: "time", label: "Time", width: 80, minWidth: 56 },
  { key: "symbol", label: "Symbol", width: 64, minWidth: 48 },
  { key: "side", label: "Side", width: 52, minWidth: 40 },
  { key: "qty", label: "Qty", width: 72, minWidth: 48 },
  { key: "price", label: "Price", width: 72, minWidth: 52 },
  { key: "status", label: "Status", width: 80, minWidth: 56 },
];

const trade = (time: string, symbol: string, side: string, qty: string, price: string, status: string) => ({
  time,
  symbol,
  side,
  qty,
  price,
  status,
  cells: { side: sideCell(side) },
});

export const TRADE_LOG_ROWS: readonly TableRow[] = [
  trade("12:31:44", "AGIL", "BUY", "500", "12.55", "Filled"),
  trade("12:30:12", "AKBL", "SELL", "1,200", "45.40", "Filled"),
  trade("12:28:55", "HBL", "BUY", "800", "98.45", "Partial"),
  trade("12:27:01", "OGDC", "SELL", "2,000", "88.35", "Filled"),
].map((r, i) => ({ id: i, ...r, ...altRow(i) }));

export const ACTIVITY_LOG_COLUMNS: readonly ColumnDef[] = [
  { key: "time", label: "Time", width: 80, minWidth: 56 },
  { key: "event", label: "Event", width: 88, minWidth: 56 },
  { key: "detail", label: "Detail", width: 280, minWidth: 120 },
];

export const ACTIVITY_LOG_ROWS: readonly TableRow[] = [
  ["12:31:44", "ORDER", "Buy 500 AGIL @ 12.55 — Filled"],
  ["12:31:40", "QUOTE", "HBL last 98.48 (+0.36%)"],
  ["12:31:35", "SESSION", "Market status: Open"],
  ["12:31:30", "ALERT", "OGDC crossed lower circuit warning"],
  ["12:31:25", "ORDER", "Sell 1,200 AKBL @ 45.40 — Filled"],
].map(([time, event, detail], i) => ({ id: i, time, event, detail, ...altRow(i) }));

export const MESSAGE_TABS = ["Activity", "Orders", "Announcement", "News", "Alerts", "Margin Calls"] as const;

export type MessageTone = "ok" | "warn" | "info";

export interface MessageLine {
  time: string;
  text: string;
  tone: MessageTone;
}

export const MESSAGE_LINES: readonly MessageLine[] = [
  { time: "12:31:43", text: "PKT Feed connected — latency 12ms", tone: "ok" },
  { time: "12:31:40", text: "PSX Status: Open", tone: "ok" },
  { time: "12:31:38", text: "Trade server heartbeat OK", tone: "ok" },
  { time: "12:31:35", text: "OGDC: Lower lock approaching", tone: "warn" },
  { time: "12:31:30", text: "Order 104882 partially filled (200/800)", tone: "info" },
  { time: "12:31:28", text: "KSE100 +0.42% | Vol 128.4M", tone: "info" },
  { time: "12:31:25", text: "AKBL sell order completed", tone: "ok" },
  { time: "12:31:20", text: "RSS feed unavailable — retrying", tone: "warn" },
];
