// Fixed demo data for design mode. Callers always get copies (see `clone`), so nothing a
// view does to an answer changes what later calls return.

export const demoUser = {
  username: "demo",
  displayName: "Demo User",
  role: "client",
  accountCodes: ["1840"],
};

export const demoAccount = {
  accountCode: "1840",
  accountName: "Demo Trading Account",
  clientCode: "1840",
};

export interface DemoStock {
  symbol: string;
  companyName: string;
  sector: string;
  lastPrice: number;
  change: number;
  changePercent: number;
  totalVolume: number;
  bidPrice: number;
  askPrice: number;
  bidVolume: number;
  askVolume: number;
  high: number;
  low: number;
  open: number;
  average: number;
}

type StockRow = [string, string, string, ...number[]];

// symbol, companyName, sector, lastPrice, change, changePercent, totalVolume, bidPrice,
// askPrice, bidVolume, askVolume, high, low, open, average
const STOCK_ROWS: StockRow[] = [
  ["BATA", "Bata Pakistan Limited", "Leather & Tanneries", 1269.25, 18.5, 1.48, 82400, 1268.5, 1270, 4200, 3800, 1272, 1240, 1240, 1255],
  ["OGDC", "Oil & Gas Development Co.", "Oil & Gas", 88.32, -0.08, -0.09, 201500, 88.3, 88.35, 3400, 2900, 88.5, 88, 88.15, 88.25],
  ["HBL", "Habib Bank Limited", "Commercial Banks", 98.48, 0.35, 0.36, 156000, 98.45, 98.5, 2100, 1850, 98.7, 98, 98.2, 98.4],
  ["LUCK", "Lucky Cement Limited", "Cement", 313.75, 1.25, 0.4, 22400, 313.5, 314, 450, 380, 314.5, 311, 312, 312.8],
  ["PSO", "Pakistan State Oil", "Oil & Gas", 421.8, 2.1, 0.5, 8900, 421.5, 422, 120, 95, 423, 419, 420, 421],
  ["ENGRO", "Engro Corporation Limited", "Fertilizer", 266.3, 0.9, 0.34, 34200, 266.2, 266.5, 680, 520, 267, 264.5, 265, 265.8],
  ["FFC", "Fauji Fertilizer Co.", "Fertilizer", 99.02, 0.15, 0.15, 67800, 99, 99.05, 1900, 1600, 99.2, 98.5, 98.75, 98.95],
  ["AKBL", "Askari Bank Limited", "Commercial Banks", 45.38, -0.22, -0.48, 92100, 45.35, 45.4, 820, 640, 45.55, 45.1, 45.1, 45.36],
  ["AGIL", "Agriauto Industries", "Automobile Assembler", 12.57, 0.12, 0.96, 45200, 12.55, 12.58, 1240, 890, 12.62, 12.4, 12.4, 12.51],
];

export const demoStocks: readonly DemoStock[] = STOCK_ROWS.map(([symbol, companyName, sector, ...n]) => ({
  symbol,
  companyName,
  sector,
  lastPrice: n[0]!,
  change: n[1]!,
  changePercent: n[2]!,
  totalVolume: n[3]!,
  bidPrice: n[4]!,
  askPrice: n[5]!,
  bidVolume: n[6]!,
  askVolume: n[7]!,
  high: n[8]!,
  low: n[9]!,
  open: n[10]!,
  average: n[11]!,
}));

export type DemoQuote = DemoStock & { marketCode: string; state: string };

/** The stock with that symbol, else the first one, as a REG quote in the open state. */
export function demoQuote(symbol: unknown): DemoQuote {
  const stock = demoStocks.find((s) => s.symbol === symbol) ?? demoStocks[0]!;
  return { ...stock, marketCode: "REG", state: "OPN" };
}

export const demoPositions = [
  { symbol: "OGDC", quantity: 500, avgCost: 85.2, last: 88.32, marketValue: 44160, pnl: 1560 },
  { symbol: "HBL", quantity: 200, avgCost: 96.5, last: 98.48, marketValue: 19696, pnl: 396 },
  { symbol: "LUCK", quantity: 50, avgCost: 305, last: 313.75, marketValue: 15687.5, pnl: 437.5 },
];

export const demoAccountSummary = {
  netCash: 1250000,
  buyingPower: 890000,
  portfolioValue: 2143543.5,
  loan: 0,
  exposurePercent: 42.5,
};

export const demoOrders = [
  {
    id: "ord-001",
    symbol: "OGDC",
    side: "BUY",
    orderClass: "LIMIT",
    price: 87.5,
    volume: 100,
    filledVolume: 0,
    status: "Outstanding",
    exchangeOrderNo: "EX-DEMO-001",
    createdAt: "2026-09-02T09:15:00Z",
  },
  {
    id: "ord-002",
    symbol: "HBL",
    side: "SELL",
    orderClass: "LIMIT",
    price: 99,
    volume: 50,
    filledVolume: 0,
    status: "Outstanding",
    exchangeOrderNo: "EX-DEMO-002",
    createdAt: "2026-09-02T10:22:00Z",
  },
];

export const demoTrades = [
  { symbol: "PSO", side: "BUY", price: 418.5, volume: 25, tradeTime: "2026-09-02T11:05:00Z", exchangeOrderNo: "EX-DEMO-T01" },
  { symbol: "ENGRO", side: "SELL", price: 265.8, volume: 30, tradeTime: "2026-09-02T11:42:00Z", exchangeOrderNo: "EX-DEMO-T02" },
];

function message(id: string, category: string, severity: string, title: string, details: string, createdAt: string, isRead: boolean) {
  return { id, key: id, category, severity, title, details, createdAt, isRead };
}

export const demoMessages = [
  message("msg-1", "announcement", "info", "Market opens at 09:30", "Regular board session is active.", "2026-09-02T09:00:00Z", true),
  message(
    "msg-2",
    "margin_call",
    "warning",
    "Margin utilization at 65%",
    "Consider reducing exposure or adding funds.",
    "2026-09-02T10:30:00Z",
    false,
  ),
  message("msg-3", "price_alert", "info", "OGDC above 88.00", "Your price alert was triggered.", "2026-09-02T11:15:00Z", false),
];

function randomFixed(min: number, max: number, digits: number): string {
  return (min + Math.random() * (max - min)).toFixed(digits);
}

// Drawn once per page load, then constant.
export const demoFundamentals = demoStocks.map((s) => ({
  symbol: s.symbol,
  companyName: s.companyName,
  sector: s.sector,
  eps: randomFixed(5, 25, 2),
  bookValue: randomFixed(50, 150, 2),
  peRatio: randomFixed(5, 20, 1),
}));

/** A fixed token of the usual three-part shape; it signs nothing and no server accepts it. */
export const DEMO_ACCESS_TOKEN =
  "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9." +
  "eyJzdWIiOiJkZW1vIiwicm9sZSI6ImNsaWVudCIsIm1vZGUiOiJkZXNpZ24iLCJ2IjoxLCJpYXQiOjE3ODgzMzYwMDAsImV4cCI6MTc4ODQyMjQwMH0." +
  "cXVpbGxtb29yLWRlc2lnbi1tb2RlLWRlbW8tdG9rZW4";

/** The relay the design-mode diagnostics pretend to have reached. */
export const DEMO_RELAY_WS = "ws://127.0.0.1:19090";

export function clone<T>(value: T): T {
  return structuredClone(value);
}

/** Rounds to `digits` decimals, halves away from zero, without binary-fraction surprises. */
export function round(value: number, digits: number): number {
  if (!Number.isFinite(value)) return value;
  const scaled = Number((Math.abs(value) * 10 ** digits).toPrecision(15));
  const rounded = (Math.sign(value) * Math.round(scaled)) / 10 ** digits;
  return rounded === 0 ? 0 : rounded;
}
