// The design session's fixed market summary and log lines.
import type { Showcase } from "../showcase";
import { demoAccount } from "./demoData";

export const DESIGN_SHOWCASE: Showcase = {
  marketSummary: {
    value: "74,218.42",
    change: "+312.18 (+0.42%)",
    dayHigh: "74,380.10",
    dayLow: "73,842.55",
    volume: "128.4M",
    advances: "142",
    declines: "98",
    unchanged: "37",
  },
  trades: [
    { time: "12:31:44", symbol: "AGIL", side: "BUY", qty: "500", price: "12.55", status: "Filled" },
    { time: "12:30:12", symbol: "AKBL", side: "SELL", qty: "1,200", price: "45.40", status: "Filled" },
    { time: "12:28:55", symbol: "HBL", side: "BUY", qty: "800", price: "98.45", status: "Partial" },
    { time: "12:27:01", symbol: "OGDC", side: "SELL", qty: "2,000", price: "88.35", status: "Filled" },
  ],
  activity: [
    { time: "12:31:44", event: "ORDER", detail: "Buy 500 AGIL @ 12.55 — Filled" },
    { time: "12:31:40", event: "QUOTE", detail: "HBL last 98.48 (+0.36%)" },
    { time: "12:31:35", event: "SESSION", detail: "Market status: Open" },
    { time: "12:31:30", event: "ALERT", detail: "OGDC crossed lower circuit warning" },
    { time: "12:31:25", event: "ORDER", detail: "Sell 1,200 AKBL @ 45.40 — Filled" },
  ],
  messages: [
    { time: "12:31:43", text: "PKT Feed connected — latency 12ms", tone: "ok" },
    { time: "12:31:40", text: "PSX Status: Open", tone: "ok" },
    { time: "12:31:38", text: "Trade server heartbeat OK", tone: "ok" },
    { time: "12:31:35", text: "OGDC: Lower lock approaching", tone: "warn" },
    { time: "12:31:30", text: "Order 104882 partially filled (200/800)", tone: "info" },
    { time: "12:31:28", text: "KSE100 +0.42% | Vol 128.4M", tone: "info" },
    { time: "12:31:25", text: "AKBL sell order completed", tone: "ok" },
    { time: "12:31:20", text: "RSS feed unavailable — retrying", tone: "warn" },
  ],
  outstanding: [
    { order: "104882", symbol: "HBL", side: "BUY", qty: "800", price: "98.45", filled: "200", status: "Open" },
    { order: "104881", symbol: "LUCK", side: "SELL", qty: "250", price: "314.00", filled: "0", status: "Open" },
  ],
  standInAccount: demoAccount.accountCode,
};
