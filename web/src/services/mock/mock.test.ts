import { describe, expect, it } from "vitest";

import { DEMO_ACCESS_TOKEN, demoFundamentals } from "./demoData";
import { mockCommand } from "./mockCommand";
import { mockDownload, mockOmsResponse } from "./mockOms";

type Rec = Record<string, any>;
const body = (method: string, path: string, b?: unknown) => mockOmsResponse(method, path, b).body as Rec;

describe("path rules", () => {
  it.each([
    ["GET", "/health", { status: "ok" }],
    ["GET", "/v1/trading-status", { tradable: false, block: "not_ready" }],
    ["GET", "/v1/orders", {}],
    ["GET", "/v1/orders?account_id=1840", {}],
    ["POST", "/v1/orders/17/cancel", {}],
    ["POST", "/api/oms/orders/simulate-cancel", { ok: true, message: "Demo mode — cancel not executed" }],
    ["POST", "/api/oms/orders/commands", { ok: true, message: "Demo mode — cancel not executed" }],
    ["POST", "/api/oms/orders", { ok: true, validated: true, message: "Demo mode — order not sent" }],
    ["POST", "/api/oms/orders/validate?x=1", { ok: true, validated: true, message: "Demo mode — order not sent" }],
    ["POST", "/api/oms/accounts/fund-transfer", { ok: true, message: "Demo mode — action not executed" }],
    ["POST", "/api/auth/change-pin", { ok: true, message: "Demo mode — not saved" }],
    [
      "GET",
      "/api/auth/trade-session",
      { enabled: false, tradeAuthorized: false, state: "idle", session: { state: "idle", tradeAuthorized: false } },
    ],
    ["get", "/api/auth/trade-session", { ok: true, state: "idle" }],
    ["POST", "/api/auth/trade-session", { ok: true, state: "idle" }],
    ["POST", "/api/oms/messages/read-state", { ok: true }],
    ["POST", "/api/oms/nothing-here", {}],
    ["POST", "/api/oms/accountsx", {}],
  ])("%s %s", (method, path, expected) => {
    expect(mockOmsResponse(method, path, {})).toEqual({ ok: true, status: 200, body: expected });
  });

  it.each(["POST", "post", "Post"])("%s /v1/orders is refused with 409", (method) => {
    expect(mockOmsResponse(method, "/v1/orders?x=1", {})).toEqual({
      ok: false,
      status: 409,
      body: { error: { code: "tgw_down", retryable: true, message: "TGW not connected" } },
    });
  });

  it("cuts the path at its first '?' so the query never decides the rule", () => {
    expect(body("POST", "/api/oms/accounts?x=1")).toEqual(body("POST", "/api/oms/accounts"));
    expect(body("POST", "/api/oms/accounts?/detail").accounts).toBeDefined();
    expect(body("POST", "/api/oms/market?market=FUT").market).toBe("FUT");
    expect(body("POST", "/api/oms/market").market).toBe("REG");
  });

  it("answers the request bodies it reads", () => {
    expect(body("POST", "/api/oms/accounts/requests", { action: "history" }).history[0].id).toBe("req-1");
    expect(body("POST", "/api/oms/accounts/requests", { action: "list" }).requests[0].id).toBe("req-2");
    expect(body("POST", "/api/oms/quillmoor/actions", { action: "basket" })).toEqual({
      ok: true,
      receipt: { action: "basket", routingMode: "demo", exchangeRouted: false },
    });
    expect(body("POST", "/api/oms/pmex/read", { module: "orders" }).data.module).toBe("orders");
    expect(body("POST", "/api/oms/pmex/read", null).data.module).toBe("dashboard");
    expect(body("POST", "/api/oms/pmex/read").data.orders.map((o: Rec) => o.id)).toEqual(["ord-001"]);
  });

  it("hands out copies, so a caller cannot change later answers", () => {
    body("POST", "/api/oms/orders/outstanding").orders[0].symbol = "CHANGED";
    expect(body("POST", "/api/oms/orders/outstanding").orders[0].symbol).toBe("OGDC");
  });
});

describe("market board", () => {
  const board = body("POST", "/api/oms/market");

  it("lists each stock as a tradeable REG quote with a trade count", () => {
    expect(board.ticks).toHaveLength(9);
    expect(board.ticks[0]).toMatchObject({ symbol: "BATA", marketCode: "REG", state: "OPN", trades: 458 });
    expect(board.ticks.find((t: Rec) => t.symbol === "PSO").trades).toBe(49);
    expect(board.topMovers.map((t: Rec) => t.symbol).slice(0, 3)).toEqual(["OGDC", "HBL", "AKBL"]);
  });

  it("sums sectors and names their leader", () => {
    expect(board.sectorPerformance.map((s: Rec) => [s.sector, s.totalVolume, s.leader])).toEqual([
      ["Commercial Banks", 248100, "HBL"],
      ["Oil & Gas", 210400, "OGDC"],
      ["Fertilizer", 102000, "FFC"],
      ["Leather & Tanneries", 82400, "BATA"],
      ["Automobile Assembler", 45200, "AGIL"],
      ["Cement", 22400, "LUCK"],
    ]);
  });
});

describe("symbol detail", () => {
  it("answers an unknown symbol with the first stock, its own symbol included", () => {
    const d = body("GET", "/api/oms/market/detail?symbol=XYZ");
    expect([d.symbol, d.companyName, d.lastPrice]).toEqual(["BATA", "Bata Pakistan Limited", 1269.25]);
  });

  it("AGIL has a tick of 0.01 and eight bids from 12.55 down", () => {
    const d = body("GET", "/api/oms/market/detail?symbol=AGIL");
    expect(d.depth.bids.map((l: Rec) => l.price)).toEqual([12.55, 12.54, 12.53, 12.52, 12.51, 12.5, 12.49, 12.48]);
    expect(d.depth.bids[0]).toEqual({ price: 12.55, quantity: 1240 + 7 * 180, orderCount: 5, flag: "dc" });
    expect(d.depth.asks[1]).toEqual({ price: 12.59, quantity: 890 + 6 * 220 + 50, orderCount: 3, flag: "dc" });
    expect(d.mbo.buyLevels).toEqual(d.depth.bids);
    expect(d.mbp.sellLevels).toEqual(d.depth.asks);
  });

  it("computes OGDC's figures by default", () => {
    const d = body("GET", "/api/oms/market/detail");
    expect(d).toMatchObject({
      symbol: "OGDC",
      marketCode: "REG",
      previousClose: 88.4,
      week52High: 119.48,
      week52Low: 63.36,
      week52Avg: 91.42,
      spread: 0.05,
      trades: 1119,
      marketRange: 0.5,
      lastTradeTime: "16:29:59",
      bidOfferRatio: 1.17,
    });
    expect(d.depth.bids[1].price).toBe(88.25);
  });
});

describe("screener and reports", () => {
  it("filters the screener by q in symbol or name, any case", () => {
    expect(body("GET", "/api/oms/screener?q=bank").companies.map((c: Rec) => c.symbol)).toEqual(["HBL", "AKBL"]);
    expect(body("GET", "/api/oms/screener?q=OGD").companies.map((c: Rec) => c.symbol)).toEqual(["OGDC"]);
    expect(body("GET", "/api/oms/screener").companies).toHaveLength(9);
    expect(body("GET", "/api/oms/screener/detail?symbol=HBL")).toMatchObject({ symbol: "HBL", companyName: "Habib Bank Limited" });
  });

  it("draws the fundamentals once per load", () => {
    expect(body("GET", "/api/oms/screener").companies).toEqual(demoFundamentals);
    expect(demoFundamentals[0]!.eps).toMatch(/^\d+\.\d{2}$/);
  });

  it.each([
    [undefined, "statement", 3],
    ["orderHistory", "orderHistory", 2],
    ["tradeLog", "tradeLog", 2],
    ["withdrawalStatement", "withdrawalStatement", 2],
    ["holdings", "holdings", 3],
  ])("report tab %j", (activeTab, tab, count) => {
    const r = body("POST", "/api/oms/reports/data", activeTab ? { activeTab } : {});
    expect(r[tab]).toHaveLength(count);
    expect(r.rows).toEqual(r[tab]);
    expect(r.extendedReport).toEqual({ sections: [{ title: tab, rows: r.rows }] });
  });

  it("computes trade log results and order history amounts", () => {
    expect(body("POST", "/api/oms/reports/data", { activeTab: "tradeLog" }).rows.map((r: Rec) => r.pnl)).toEqual([-20, 36]);
    expect(body("POST", "/api/oms/reports/data", { activeTab: "orderHistory" }).rows[0]).toMatchObject({
      netAmount: 8750,
      clearingDate: "2026-09-02",
    });
  });

  it("gives the account detail its derived figures", () => {
    expect(body("POST", "/api/oms/accounts/detail").detail.summary).toMatchObject({
      ledgerBalance: 1247428,
      collaterals: 42870.87,
      afterHaircut: 42870.87,
      total: 890000,
    });
  });
});

describe("commands and downloads", () => {
  it.each([
    ["oms_session", { state: "unauthenticated" }],
    ["oms_saved_server", null],
    ["workspace_load", null],
    ["oms_logout", null],
    ["engine_probe", { ok: true, status: 200, body: { status: "ok" }, authError: null }],
    ["oms_health", { ok: true, message: "Demo mode", liveMutationEnabled: false }],
    ["something_else", null],
  ])("%s", async (name, expected) => {
    expect(await mockCommand(name)).toEqual(expected);
  });

  it("hands out a token of the usual three-part form", async () => {
    const token = await mockCommand<string>("oms_get_access_token");
    expect(token).toBe(DEMO_ACCESS_TOKEN);
    expect(token).toHaveLength(196);
    expect(token.split(".").every((part) => /^[A-Za-z0-9_-]+$/.test(part))).toBe(true);
    expect(token.split(".")).toHaveLength(3);
  });

  it("generates 506 stock rows", async () => {
    const r = await mockCommand<Rec>("psx_stocks_fetch");
    expect([r.ok, r.count, r.ticks.length, r.error, r.source]).toEqual([true, 506, 506, null, "demo"]);
    expect(r.symbols.slice(8, 11)).toEqual(["AGIL", "SYM009", "SYM010"]);
    expect(r.ticks[9]).toMatchObject({
      symbol: "SYM009",
      companyName: "Demo Co SYM009",
      sector: "Leather & Tanneries",
      lastPrice: 1269.3,
      totalVolume: 82733,
    });
    expect(r.ticks[0]).toMatchObject({ symbol: "BATA", lastPrice: 1268.85, change: 18.42, changePercent: 1.44 });
  });

  it("names a loopback relay in the diagnostics", async () => {
    const r = await mockCommand<Rec>("mdgw_mac_relay_test");
    expect(r.relayLabel).toBe("Mac relay ws://127.0.0.1:19090 (not PSX MDGW)");
  });

  it("downloads the four bytes 'demo'", async () => {
    const d = await mockDownload();
    expect(d).toMatchObject({ ok: true, contentType: "application/pdf", filename: "demo-report.pdf", base64: "ZGVtbw==" });
    expect(atob(d.base64)).toBe("demo");
  });
});
