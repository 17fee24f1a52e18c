import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { installFakeIpc, removeFakeIpc, type FakeIpc } from "../test/fakeIpc";
import { BAD_ORDER_ID_TEXT, DEFAULT_ENGINE_ORIGIN, DEFAULT_ENGINE_URL, type EngineClient } from "./engine";
import { engineErrorCode, engineErrorMessage } from "./engineErrors";
import { mapEngineOrderToRow } from "./engineOrders";
import { engineHealthItem, engineReadyItem, gatewayStateLabel, tradingStatusItem } from "./engineStatus";
import { createServices, type ServiceMode } from "./services";
import { createServiceSettings, type ServiceSettings } from "./settings";
import { priceToTicks, ticksToDisplay } from "./ticks";

let fake: FakeIpc;
let settings: ServiceSettings;
const engineFor = (mode: ServiceMode): EngineClient => createServices(mode, { settings }).engine;
let engine: EngineClient;

beforeEach(() => {
  localStorage.clear();
  settings = createServiceSettings();
  engine = engineFor("oms");
  fake = installFakeIpc();
  fake.on("engine_probe", () => ({ ok: true, status: 200, body: { status: "ok" }, authError: null }));
});

afterEach(() => {
  removeFakeIpc();
  localStorage.clear();
});

const probes = () => fake.calls("engine_probe").map((m) => m.args);
const opts = (a: Record<string, unknown>) => [a.auth, a.csrf, a.origin];

describe("endpoint options", () => {
  const calls: [string, (e: EngineClient) => Promise<unknown>, string, string][] = [
    ["health", (e) => e.health(), "GET", "/health"],
    ["ready", (e) => e.ready(), "GET", "/ready"],
    ["trading status", (e) => e.tradingStatus(), "GET", "/v1/trading-status"],
    ["list", (e) => e.listOrders(), "GET", "/v1/orders"],
    ["get", (e) => e.getOrder(17), "GET", "/v1/orders/17"],
    ["create", (e) => e.createOrder({ qty: 1 }), "POST", "/v1/orders"],
    ["cancel", (e) => e.cancelOrder(17, { order_id: 17 }), "POST", "/v1/orders/17/cancel"],
    ["replace", (e) => e.replaceOrder(17, { order_id: 17 }), "POST", "/v1/orders/17/replace"],
  ];
  // [auth, csrf] per call, signed in and in UAT.
  const expected: Record<string, [string[], string[]]> = {
    health: [
      ["none", "omit"],
      ["none", "omit"],
    ],
    ready: [
      ["none", "omit"],
      ["none", "omit"],
    ],
    "trading status": [
      ["session", "auto"],
      ["none", "omit"],
    ],
    list: [
      ["session", "omit"],
      ["none", "omit"],
    ],
    get: [
      ["session", "omit"],
      ["none", "omit"],
    ],
    create: [
      ["session", "auto"],
      ["none", "omit"],
    ],
    cancel: [
      ["session", "auto"],
      ["none", "omit"],
    ],
    replace: [
      ["session", "auto"],
      ["none", "omit"],
    ],
  };

  it.each(calls)("%s: method, path and options signed in and in UAT", async (name, call, method, path) => {
    await call(engine);
    await call(engineFor("uat"));
    const [signedIn, uat] = probes();
    expect([signedIn!.method, signedIn!.path, uat!.path]).toEqual([method, path, path]);
    expect(opts(signedIn!)).toEqual([...expected[name]![0], DEFAULT_ENGINE_ORIGIN]);
    expect(opts(uat!)).toEqual([...expected[name]![1], DEFAULT_ENGINE_ORIGIN]);
    expect(signedIn!.serverUrl).toBe(DEFAULT_ENGINE_URL);
    if (method === "GET") expect(signedIn!.body).toBeNull();
  });

  it("applies the caller's options over an endpoint's own, ignoring unset ones", async () => {
    await engine.health({ auth: undefined, origin: "omit", engineUrl: "http://127.0.0.1:9" });
    await engine.tradingStatus({ csrf: "omit", auth: null });
    const [a, b] = probes();
    expect([a!.serverUrl, ...opts(a!)]).toEqual(["http://127.0.0.1:9", "none", "omit", "omit"]);
    expect(opts(b!)).toEqual(["session", "omit", DEFAULT_ENGINE_ORIGIN]);
  });

  it.each([
    [{ accountId: "A B" }, "/v1/orders?account_id=A%20B"],
    [{ accountId: "x&y=1" }, "/v1/orders?account_id=x%26y%3D1"],
    [{ accountId: "" }, "/v1/orders"],
    [{}, "/v1/orders"],
  ])("list orders %j sends %s", async (params, path) => {
    await engine.listOrders(params);
    expect(probes()[0]!.path).toBe(path);
  });

  it("encodes an order id into one path segment", async () => {
    await engine.getOrder("../admin");
    expect(probes()[0]!.path).toBe("/v1/orders/..%2Fadmin");
  });

  it.each([".", ".."])("refuses the order id %j without a call", async (id) => {
    const refused = { ok: false, status: 0, body: null, error: BAD_ORDER_ID_TEXT, authError: null };
    await expect(engine.getOrder(id)).resolves.toEqual(refused);
    await expect(engine.cancelOrder(id, {})).resolves.toEqual(refused);
    await expect(engine.replaceOrder(id, {})).resolves.toEqual(refused);
    expect(probes()).toHaveLength(0);
  });
});

describe("engineRequest", () => {
  it("maps an engine error reply to its fixed text", async () => {
    fake.on("engine_probe", () => ({
      ok: false,
      status: 409,
      body: { error: { code: "tgw_down", message: "TGW not connected" } },
      authError: null,
    }));
    expect(await engine.request("POST", "/v1/orders", { a: 1 })).toEqual({
      ok: false,
      status: 409,
      body: { error: { code: "tgw_down", message: "TGW not connected" } },
      error: "Exchange gateway down — retryable",
      authError: null,
    });
  });

  it("turns a rejected command into a value", async () => {
    fake.on("engine_probe", () => {
      throw "Engine probe failed (GET /health): connection refused";
    });
    expect(await engine.health()).toEqual({
      ok: false,
      status: 0,
      body: null,
      error: "Engine probe failed (GET /health): connection refused",
      authError: null,
    });
  });

  it("GET never carries a body", async () => {
    await engine.request("get", "/x", { a: 1 });
    await engine.request("POST", "/x");
    expect(probes().map((a) => a.body)).toEqual([null, null]);
  });

  it("in design mode answers from the mock without native code", async () => {
    const design = engineFor("design");
    expect(design.tradingEnabled()).toBe(false);
    expect(await design.createOrder({ qty: 1 })).toEqual({
      ok: false,
      status: 409,
      body: { error: { code: "tgw_down", retryable: true, message: "TGW not connected" } },
      error: "TGW not connected",
      authError: null,
    });
    expect(await design.listOrders({ accountId: "1840" })).toMatchObject({ ok: true, status: 200, body: {}, error: null });
    expect(fake.sent).toEqual([]);
  });
});

describe("settings", () => {
  it.each([
    [null, DEFAULT_ENGINE_URL, true],
    ["   ", DEFAULT_ENGINE_URL, true],
    [" http://127.0.0.1:8181/ ", "http://127.0.0.1:8181", true],
    ["http://127.0.0.1:8181//", "http://127.0.0.1:8181/", true],
    ["/", "", false],
  ])("stored %j reads as %j", (stored, url, enabled) => {
    if (stored !== null) localStorage.setItem("quillmoor.engineUrl", stored);
    settings.reloadEngineSettings();
    expect(settings.engineUrl()).toBe(url);
    expect(engine.tradingEnabled()).toBe(enabled);
  });

  it("setEngineUrl keeps and stores non-blank values only", () => {
    settings.setEngineUrl(" http://127.0.0.1:8282/ ");
    settings.setEngineUrl("");
    settings.setEngineUrl("  ");
    settings.setEngineUrl(null);
    expect(settings.engineUrl()).toBe("http://127.0.0.1:8282");
    expect(localStorage.getItem("quillmoor.engineUrl")).toBe("http://127.0.0.1:8282");
  });

  it("reads the origin from its own key", () => {
    localStorage.setItem("quillmoor.engineOrigin", "http://127.0.0.1:1420/");
    settings.reloadEngineSettings();
    expect(settings.engineOrigin()).toBe("http://127.0.0.1:1420");
  });

  it("survives storage that throws", () => {
    const original = Storage.prototype.getItem;
    Storage.prototype.getItem = () => {
      throw new Error("denied");
    };
    try {
      settings.reloadEngineSettings();
      expect(settings.engineUrl()).toBe(DEFAULT_ENGINE_URL);
    } finally {
      Storage.prototype.getItem = original;
    }
  });
});

describe("ticks", () => {
  it.each([
    ["88.32", 883200],
    [88.32, 883200],
    ["0", null],
    ["-1", null],
    ["", null],
    ["  ", null],
    ["abc", null],
    [null, null],
    [true, null],
    [0.00005, 1],
    ["1.00005", 10001],
    [0.00001, null],
    [1e300, null],
  ])("priceToTicks(%j) = %j", (price, ticks) => {
    expect(priceToTicks(price)).toBe(ticks);
  });

  it.each([
    [883200, "88.32"],
    [5, "0.00"],
    [0, "0.00"],
    [null, "—"],
    [undefined, "—"],
    ["", "—"],
    ["883200", "—"],
    [NaN, "—"],
  ])("ticksToDisplay(%j) = %j", (ticks, text) => {
    expect(ticksToDisplay(ticks)).toBe(text);
  });
});

describe("engine errors", () => {
  it.each([
    [{ error: { code: "tgw_down", message: "TGW not connected" } }, 409, "tgw_down", "Exchange gateway down — retryable"],
    [{ error: { type: "not_ready" } }, 409, "not_ready", "Trading not ready"],
    [{ code: "unknown_order", message: "no such order" }, 404, "unknown_order", "Order not found"],
    ["Unauthorized", 401, "unauthenticated", "Please sign in again"],
    [null, 401, "unauthenticated", "Please sign in again"],
    [{}, 401, "unauthenticated", "Please sign in again"],
    [{ error: { code: "qty_invalid", message: "qty must be positive" } }, 400, "qty_invalid", "qty must be positive"],
    [{ message: "boom" }, 500, null, "boom"],
    [null, 502, null, "Request failed (502)"],
  ])("body %j status %i: code %j, text %j", (body, status, code, text) => {
    expect(engineErrorCode(body, status)).toBe(code);
    expect(engineErrorMessage({ status, body, authError: null })).toBe(text);
  });

  it("an auth error counts only when the code has no text", () => {
    expect(engineErrorMessage({ status: 409, body: { code: "csrf_failed" }, authError: "unauthorized" })).toBe("CSRF check failed");
    expect(engineErrorMessage({ status: 400, body: {}, authError: "unauthorized" })).toBe(
      "Session expired (unauthorized). Please log in again.",
    );
  });
});

describe("status items", () => {
  it.each([
    [{ ok: true, body: { status: "ok" } }, "Engine running", "ok"],
    [{ ok: true, body: { status: "degraded" } }, "Engine down", "bad"],
    [{ ok: false, body: { status: "ok" } }, "Engine down", "bad"],
  ])("health %j", (reply, text, tone) => {
    expect(engineHealthItem(reply)).toEqual({ id: "health", text, tone, enablesTicket: false });
  });

  it.each([
    [
      { ok: false, body: { ready: true } },
      { text: "Exchange status unknown", tone: "bad" },
    ],
    [
      { ok: true, body: null },
      { text: "Exchange status unknown", tone: "bad" },
    ],
    [
      { ok: true, body: { ready: true } },
      { text: "Live to exchange", tone: "live" },
    ],
    [
      { ok: true, body: { ready: false, tgw: "logged_on", mdgw: { status: "connecting" } } },
      { text: "Connecting to exchange", tone: "pending", tgwLabel: "Gateway up", mdgwLabel: "Connecting to exchange" },
    ],
    [
      { ok: true, body: { ready: false, tgw: { state: "faulted", reason: "protocol_not_integrated" }, mdgw: "disconnected" } },
      { text: "Not live to exchange", tone: "warn", tgwLabel: "Gateway fault — integration pending", mdgwLabel: "Not live (normal today)" },
    ],
    [
      { ok: true, body: { ready: false } },
      { text: "Not live to exchange", tone: "warn", tgwLabel: "Unknown", mdgwLabel: "Unknown" },
    ],
  ])("ready %j", (reply, item) => {
    expect(engineReadyItem(reply)).toEqual({ id: "ready", enablesTicket: false, ...item });
  });

  it.each([
    ["faulted", "other", "Gateway fault"],
    ["halted", null, "halted"],
    ["", null, "Unknown"],
  ])("gateway %j reason %j", (state, reason, label) => {
    expect(gatewayStateLabel(state, reason)).toBe(label);
  });

  it.each([
    [
      { ok: true, body: { tradable: true }, loggedIn: false },
      { text: "Not signed in", tone: "bad", submitDisabled: true, enablesTicket: false },
    ],
    [
      { ok: false, body: null, loggedIn: true },
      { text: "Trading status unavailable", tone: "bad", submitDisabled: true, enablesTicket: false },
    ],
    [
      { ok: true, body: { tradable: true }, loggedIn: true },
      { text: "Trading enabled", tone: "live", submitDisabled: false, enablesTicket: true },
    ],
    [
      { ok: true, body: { tradable: false, reason: "market_closed" }, loggedIn: true },
      { text: "Submit disabled — market_closed", tone: "warn", submitDisabled: true, enablesTicket: false, block: "market_closed" },
    ],
    [
      { ok: true, body: { tradable: false }, loggedIn: true },
      { text: "Submit disabled — not ready", tone: "warn", submitDisabled: true, enablesTicket: false, block: "not_ready" },
    ],
  ])("trading %j", (reply, item) => {
    expect(tradingStatusItem(reply)).toEqual({ id: "trading", ...item });
  });
});

describe("mapEngineOrderToRow", () => {
  it("maps a full record", () => {
    const order = {
      order_id: 17,
      symbol: "OGDC",
      side: "sell",
      qty: 100,
      filled: 40,
      price_ticks: 883200,
      state: "working",
      account_id: "account-1",
      cl_ord_id: "QM-1",
      command_id: "cmd-1",
      ord_type: "limit",
      tif: "day",
    };
    expect(mapEngineOrderToRow(order)).toEqual({
      id: 17,
      order: "17",
      order_id: 17,
      symbol: "OGDC",
      side: "SELL",
      qty: "100",
      volume: 100,
      price: "88.32",
      price_ticks: 883200,
      filled: "40",
      status: "working",
      state: "working",
      account_id: "account-1",
      cl_ord_id: "QM-1",
      command_id: "cmd-1",
      ord_type: "limit",
      tif: "day",
      cells: { side: { value: "SELL", className: "cell-down" } },
    });
  });

  it("fills the gaps of a sparse record", () => {
    expect(mapEngineOrderToRow({ side: "Buy" })).toMatchObject({
      order: "",
      side: "BUY",
      qty: "",
      price: "—",
      filled: "0",
      status: "—",
      cells: { side: { value: "BUY", className: "cell-up" } },
    });
    expect(mapEngineOrderToRow({})?.cells.side).toEqual({ value: "", className: "" });
    expect(mapEngineOrderToRow(null)).toBeNull();
  });
});
