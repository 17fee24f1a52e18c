// Design-mode answers to OMS and engine calls. The path is cut at its first "?" and the
// rest read as query parameters; the rules are tried in order and the first match answers.

import {
  clone,
  demoAccount,
  demoAccountSummary,
  demoFundamentals,
  demoMessages,
  demoOrders,
  demoPositions,
  demoQuote,
  demoStocks,
  demoTrades,
  round,
  type DemoQuote,
} from "./demoData";
import { isRecord, type JsonRecord } from "../values";

export interface MockAnswer {
  ok: boolean;
  status: number;
  body: unknown;
}

interface Request {
  method: string;
  path: string;
  query: URLSearchParams;
  body: JsonRecord;
}

interface Rule {
  matches(req: Request): boolean;
  body(req: Request): unknown;
  ok?: boolean;
  status?: number;
}

const is =
  (...paths: string[]) =>
  (req: Request) =>
    paths.includes(req.path);
const startsWith = (prefix: string) => (req: Request) => req.path.startsWith(prefix);

function tradesOf(q: { totalVolume: number }): number {
  return Math.max(12, Math.round(q.totalVolume / 180));
}

function marketBoard(req: Request) {
  const ticks = demoStocks.map((s) => ({ ...demoQuote(s.symbol), trades: tradesOf(s) }));
  const sectors = new Map<string, { sector: string; totalVolume: number; leader: string; leaderVolume: number }>();
  for (const t of ticks) {
    const name = t.sector || "Other";
    const entry = sectors.get(name);
    if (!entry) {
      sectors.set(name, { sector: name, totalVolume: t.totalVolume, leader: t.symbol, leaderVolume: t.totalVolume });
      continue;
    }
    entry.totalVolume += t.totalVolume;
    // On equal volume the later stock takes the lead.
    if (t.totalVolume >= entry.leaderVolume) {
      entry.leader = t.symbol;
      entry.leaderVolume = t.totalVolume;
    }
  }
  return {
    market: req.query.get("market") ?? "REG",
    symbols: demoStocks.map((s) => ({
      symbol: s.symbol,
      companyName: s.companyName,
      sector: s.sector,
      marketCode: "REG",
      isTradeable: true,
    })),
    ticks,
    topMovers: [...ticks].sort((a, b) => b.totalVolume - a.totalVolume),
    sectorPerformance: [...sectors.values()].sort((a, b) => b.totalVolume - a.totalVolume),
  };
}

function tickSize(last: number): number {
  if (last > 100) return 0.5;
  if (last > 20) return 0.05;
  return 0.01;
}

function depthLevels(u: DemoQuote) {
  const h = tickSize(u.lastPrice);
  const bids = Array.from({ length: 8 }, (_, j) => ({
    price: round(u.bidPrice - j * h, 4),
    quantity: (u.bidVolume || 1000) + (7 - j) * 180 + (j % 3) * 40,
    orderCount: Math.max(1, 5 - (j % 4)),
    flag: j === 0 || j === 3 ? "dc" : "",
  }));
  const asks = Array.from({ length: 8 }, (_, j) => ({
    price: round(u.askPrice + j * h, 4),
    quantity: (u.askVolume || 900) + (7 - j) * 220 + (j % 2) * 50,
    orderCount: Math.max(1, 4 - (j % 3)),
    flag: j === 1 || j === 4 ? "dc" : "",
  }));
  return { bids, asks };
}

const pct = (part: number, whole: number) => (whole === 0 ? 0 : round((part / whole) * 100, 2));

function symbolDetail(req: Request) {
  const u = demoQuote(req.query.get("symbol") ?? "OGDC");
  const { bids, asks } = depthLevels(u);
  const last = u.lastPrice;
  const v = round(last - u.change, 2);
  const w = round(u.high - u.low, 2);
  const b = round(u.high * 1.35, 2);
  const x = round(u.low * 0.72, 2);
  const avg = round((b + x) / 2, 2);
  const d = round(b - x, 2);
  const p = round(u.askPrice - u.bidPrice, 4);
  const n = tradesOf(u);
  const sum = (levels: { orderCount: number }[]) => levels.reduce((t, l) => t + l.orderCount, 0);
  const { symbol, companyName, marketCode, ...quote } = u;
  return {
    symbol,
    companyName,
    marketCode,
    ...quote,
    lastTradeTime: "16:29:59",
    lastTradeDate: "Sep 04, 2026",
    lastTradeVolume: Math.max(1, Math.round((u.totalVolume || 100) / n)),
    previousClose: v,
    minPrice: round(v * 0.9, 2),
    maxPrice: round(v * 1.1, 2),
    lowerLock: round(v * 0.92, 2),
    upperCap: round(v * 1.08, 2),
    marketRange: w,
    marketRangePct: pct(w, v),
    currentRange: w,
    currentRangePct: pct(w, v),
    approxValue: round(last * u.totalVolume, 2),
    trades: n,
    avgTradeVolume: round(u.totalVolume / n, 2),
    spread: p,
    spreadPct: pct(p, last),
    bidCount: sum(bids),
    askCount: sum(asks),
    bidOfferRatio: u.askVolume === 0 ? "—" : round(u.bidVolume / u.askVolume, 2),
    week52High: b,
    week52Low: x,
    week52Avg: avg,
    week52Range: d,
    week52RangePct: pct(d, x),
    pctVs52High: b === 0 ? 0 : round(100 - (last / b) * 100, 2),
    pctVs52Low: pct(last - x, x),
    pctVs52Avg: pct(Math.abs(last - avg), avg),
    depth: { bids, asks },
    mbo: { buyLevels: bids, sellLevels: asks },
    mbp: { buyLevels: bids, sellLevels: asks },
  };
}

function accountDetail() {
  const s = demoAccountSummary;
  const collateral = round(s.portfolioValue * 0.02, 2);
  return {
    detail: {
      summary: {
        ...s,
        ledgerBalance: s.netCash - 2572,
        soldCollaterals: 0,
        profitLoss: 0,
        mtmPl: 0,
        marginPosted: 0,
        collaterals: collateral,
        afterHaircut: collateral,
        liquidityTotal: s.buyingPower,
        total: s.buyingPower,
      },
      holdings: demoPositions,
      openPositions: demoPositions,
      ledger: [
        { date: "2026-09-01", description: "Trade settlement PSO", debit: 0, credit: 10462.5, balance: 1250000 },
        { date: "2026-08-30", description: "Fund deposit", debit: 0, credit: 500000, balance: 1239537.5 },
      ],
    },
  };
}

function reportRows(tab: string): unknown[] {
  switch (tab) {
    case "statement":
      return [
        { date: "2026-09-01", description: "Opening balance", debit: "", credit: "", balance: 1250000 },
        { date: "2026-09-02", description: "Trade settlement PSO", debit: "", credit: 10462.5, balance: 1260462.5 },
        { date: "2026-09-03", description: "Commission", debit: 210.5, credit: "", balance: 1260252 },
      ];
    case "orderHistory":
      return demoOrders.map((o) => ({
        id: o.id,
        symbol: o.symbol,
        quantity: o.volume,
        grossRate: o.price,
        netAmount: o.price * o.volume,
        type: o.side,
        settlementType: "REG",
        executionDate: o.createdAt,
        clearingDate: o.createdAt.slice(0, 10),
        description: o.status,
      }));
    case "tradeLog":
      return demoTrades.map((t) => ({
        name: "Demo Trading Account",
        accountCode: "1840",
        symbol: t.symbol,
        volume: t.volume,
        price: t.price,
        pnl: t.side === "SELL" ? round(t.volume * 1.2, 2) : -round(t.volume * 0.8, 2),
      }));
    case "withdrawalStatement":
      return [
        {
          id: "wd-1",
          requestedDate: "2026-08-15",
          amountRequested: 50000,
          amountApproved: 50000,
          withdrawalMode: "Cheque Delivery",
          comments: "Monthly withdrawal",
          status: "Completed",
        },
        {
          id: "wd-2",
          requestedDate: "2026-09-02",
          amountRequested: 25000,
          amountApproved: 0,
          withdrawalMode: "Online Fund Transfer",
          comments: "Pending approval",
          status: "Pending",
        },
      ];
    default:
      return demoPositions.map((p) => ({ symbol: p.symbol, quantity: p.quantity, value: p.marketValue }));
  }
}

function reportData(req: Request) {
  const tab = typeof req.body.activeTab === "string" && req.body.activeTab !== "" ? req.body.activeTab : "statement";
  const rows = reportRows(tab);
  return { [tab]: rows, rows, extendedReport: { sections: [{ title: tab, rows }] } };
}

function screener(req: Request) {
  const q = req.query.get("q");
  if (!q) return { companies: demoFundamentals };
  const needle = q.toLowerCase();
  return {
    companies: demoFundamentals.filter((f) => f.symbol.toLowerCase().includes(needle) || f.companyName.toLowerCase().includes(needle)),
  };
}

function screenerDetail(req: Request) {
  const symbol = req.query.get("symbol") || "OGDC";
  const stock = demoStocks.find((s) => s.symbol === symbol) ?? demoStocks[0]!;
  return {
    symbol,
    companyName: stock.companyName,
    sector: stock.sector,
    marketCap: "125.4B",
    shares: "430M",
    dividendYield: "8.2%",
  };
}

const NOT_EXECUTED = { ok: true, message: "Demo mode — action not executed" };

const RULES: Rule[] = [
  { matches: is("/health"), body: () => ({ status: "ok" }) },
  {
    matches: is("/ready"),
    body: () => ({ ready: false, tgw: { state: "disconnected" }, mdgw: { state: "disconnected" } }),
  },
  { matches: is("/v1/trading-status"), body: () => ({ tradable: false, block: "not_ready" }) },
  {
    matches: (req) => req.path === "/v1/orders" && req.method.toUpperCase() === "POST",
    ok: false,
    status: 409,
    body: () => ({ error: { code: "tgw_down", retryable: true, message: "TGW not connected" } }),
  },
  {
    matches: is("/api/oms/dashboard"),
    body: () => ({
      source: "demo",
      dashboard: {
        selectedAccount: demoAccount,
        accountSummary: demoAccountSummary,
        market: { session: { marketCode: "REG" }, symbolCount: 9, marketTiming: "Open" },
        gateway: { trade: "simulated" },
        trading: { pendingCount: 2, outstandingCount: 2, filledCount: 5, rejectedCount: 0 },
        accounts: [demoAccount],
        workspace: { selectedAccountCode: "1840" },
      },
    }),
  },
  { matches: is("/api/oms/market"), body: marketBoard },
  { matches: startsWith("/api/oms/market/detail"), body: symbolDetail },
  { matches: is("/api/oms/accounts"), body: () => ({ accounts: [{ account: demoAccount, label: "Demo Trading Account" }] }) },
  { matches: is("/api/oms/accounts/detail"), body: accountDetail },
  {
    matches: is("/api/oms/accounts/requests"),
    body: (req) =>
      req.body.action === "history"
        ? { history: [{ id: "req-1", type: "Withdrawal", status: "Completed", amount: 50000, date: "2026-08-15" }] }
        : { requests: [{ id: "req-2", type: "Fund transfer", status: "Pending", amount: 25000, date: "2026-09-02" }] },
  },
  {
    matches: is("/api/oms/accounts/request-context"),
    body: () => ({
      context: { canWithdraw: true, canTransfer: true, minWithdrawal: 1000, banks: [{ code: "HBL", name: "Habib Bank" }] },
    }),
  },
  {
    matches: is(
      "/api/oms/accounts/withdrawals",
      "/api/oms/accounts/bank-withdrawals",
      "/api/oms/accounts/fund-transfer",
      "/api/oms/accounts/mark-delivery",
    ),
    body: () => NOT_EXECUTED,
  },
  {
    // Only the exact method text GET reads the session; "get" falls to the next rule.
    matches: (req) => req.path === "/api/auth/trade-session" && req.method === "GET",
    body: () => ({
      enabled: false,
      tradeAuthorized: false,
      state: "idle",
      session: { state: "idle", tradeAuthorized: false },
    }),
  },
  { matches: is("/api/auth/trade-session"), body: () => ({ ok: true, state: "idle" }) },
  { matches: is("/api/oms/orders/outstanding"), body: () => ({ orders: demoOrders }) },
  { matches: is("/api/oms/orders/trades"), body: () => ({ trades: demoTrades }) },
  {
    matches: is("/api/oms/orders/activity"),
    body: () => ({ activity: [{ time: "2026-09-02T11:05:00Z", action: "Fill", symbol: "PSO", details: "25 @ 418.50" }] }),
  },
  { matches: is("/api/oms/orders/summary"), body: () => ({ summary: { outstanding: 2, filledToday: 5, rejectedToday: 0 } }) },
  { matches: is("/api/oms/orders/trade-out"), body: () => ({ entries: demoTrades.map((t, i) => ({ ...t, id: `to-${i}` })) }) },
  {
    matches: is("/api/oms/orders/validate", "/api/oms/orders"),
    body: () => ({ ok: true, validated: true, message: "Demo mode — order not sent" }),
  },
  { matches: startsWith("/api/oms/orders/"), body: () => ({ ok: true, message: "Demo mode — cancel not executed" }) },
  { matches: is("/api/oms/screener"), body: screener },
  { matches: startsWith("/api/oms/screener/detail"), body: screenerDetail },
  { matches: is("/api/oms/messages"), body: () => ({ latest: demoMessages, summary: { unread: 2, total: 3 } }) },
  { matches: is("/api/oms/messages/price-alerts", "/api/oms/messages/read-state"), body: () => ({ ok: true }) },
  { matches: is("/api/oms/reports/access"), body: () => ({ allowed: true, formats: ["pdf", "csv"] }) },
  { matches: is("/api/oms/reports/data"), body: reportData },
  {
    matches: is("/api/oms/pmex/read"),
    body: (req) => ({
      data: {
        module: typeof req.body.module === "string" && req.body.module !== "" ? req.body.module : "dashboard",
        contracts: [{ code: "GOLD-DEC26", last: 245000, change: 1200 }],
        orders: [demoOrders[0]],
        summary: { buyingPower: 500000, marginUsed: 125000 },
      },
    }),
  },
  {
    matches: is("/api/oms/pmex/actions", "/api/oms/quillmoor/actions"),
    body: (req) => ({ ok: true, receipt: { action: req.body.action, routingMode: "demo", exchangeRouted: false } }),
  },
  {
    matches: is("/api/oms/workspace-preferences"),
    body: () => ({ workspace: { selectedAccountCode: "1840", defaultMarketCode: "REG", density: "comfortable" } }),
  },
  { matches: is("/api/auth/change-password", "/api/auth/change-pin"), body: () => ({ ok: true, message: "Demo mode — not saved" }) },
  { matches: () => true, body: () => ({}) },
];

function parseRequest(method: unknown, path: unknown, body: unknown): Request {
  const text = typeof path === "string" ? path : String(path ?? "");
  const cut = text.indexOf("?");
  return {
    method: typeof method === "string" ? method : String(method ?? ""),
    path: cut < 0 ? text : text.slice(0, cut),
    query: new URLSearchParams(cut < 0 ? "" : text.slice(cut + 1)),
    body: isRecord(body) ? body : {},
  };
}

/** The design-mode answer to an OMS or engine call. */
export function mockOmsResponse(method: unknown, path: unknown, body?: unknown): MockAnswer {
  const req = parseRequest(method, path, body);
  const rule = RULES.find((r) => r.matches(req))!;
  return { ok: rule.ok ?? true, status: rule.status ?? 200, body: clone(rule.body(req)) };
}

export interface MockDownload {
  ok: boolean;
  status: number;
  contentType: string;
  filename: string;
  base64: string;
  error: null;
  authError: null;
}

/** The one file design mode hands out, whatever was asked: the four bytes "demo". */
export function mockDownload(): Promise<MockDownload> {
  return Promise.resolve({
    ok: true,
    status: 200,
    contentType: "application/pdf",
    filename: "demo-report.pdf",
    base64: "ZGVtbw==",
    error: null,
    authError: null,
  });
}
