import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { installFakeIpc, removeFakeIpc, type FakeIpc, type Message } from "../test/fakeIpc";
import { routeOrderAction as route, type OrderAction, type RouteOptions } from "./routing";
import { createServices, type ServiceMode, type Services } from "./services";
import { createServiceSettings, type ServiceSettings } from "./settings";

let fake: FakeIpc;
let settings: ServiceSettings;
let services: Services;
const enter = (mode: ServiceMode) => {
  services = createServices(mode, { settings });
};
const routeOrderAction = (action: OrderAction, options?: RouteOptions) => route(services, action, options);
type Reply = { ok: boolean; status: number; body: unknown; authError: null };
let engineReplies: (args: Record<string, unknown>) => Reply | string;

const ok = (status: number, body: unknown): Reply => ({ ok: status < 300, status, body, authError: null });

beforeEach(() => {
  localStorage.clear();
  settings = createServiceSettings();
  settings.setOmsServerUrl("http://127.0.0.1:3001");
  enter("oms");
  fake = installFakeIpc();
  engineReplies = (args) => (args.path === "/v1/orders" ? ok(201, { order_id: 501 }) : ok(204, null));
  fake.on("engine_probe", (m: Message) => {
    const reply = engineReplies(m.args);
    if (typeof reply === "string") throw reply;
    return reply;
  });
});

afterEach(() => {
  removeFakeIpc();
  localStorage.clear();
});

const probes = () => fake.calls("engine_probe").map((m) => m.args);
const bodies = () => probes().map((a) => a.body as Record<string, unknown>);

const limitDraft = {
  clientCode: "C-1840",
  symbol: " ogdc ",
  side: "BUY",
  orderClass: "LIMIT",
  price: 88.32,
  volume: 100,
  pinRequired: true as const,
  timeInForce: "DAY",
  clientOrderNo: "QM-1788336000123",
};

function newOrder(draft: Record<string, unknown>, action = "new_limit"): OrderAction {
  return { action, confirmText: "YES", draft: { ...limitDraft, ...draft }, pin: "4321", marketCode: "REG" };
}

describe("engine route: new orders", () => {
  it("sends the engine's order body and reports the engine's acceptance", async () => {
    const result = await routeOrderAction(newOrder({}), { accountCode: "1840" });
    const [args] = probes();
    expect([args!.method, args!.path]).toEqual(["POST", "/v1/orders"]);
    const body = args!.body as Record<string, unknown>;
    expect(Object.keys(body)).toEqual(["command_id", "cl_ord_id", "account_id", "symbol", "side", "qty", "ord_type", "tif", "price_ticks"]);
    expect(body).toMatchObject({
      account_id: "1840",
      symbol: "OGDC",
      side: "buy",
      qty: 100,
      ord_type: "limit",
      tif: "day",
      price_ticks: 883200,
    });
    expect(body.command_id).toMatch(/^cmd-[0-9a-f]{32}$/);
    expect(body.cl_ord_id).toMatch(/^QM-1788336000123[0-9a-f]{16}$/);
    expect(result).toEqual({
      ok: true,
      receipt: {
        action: "new_limit",
        routingMode: "engine",
        exchangeRouted: false,
        accepted: true,
        orderId: 501,
        note: "Accepted by engine (not an exchange fill)",
        commands: [{ header: "NEW_ORDER", wire: body.command_id, rawReply: "201 order_id=501", accepted: true }],
      },
    });
  });

  it("never sends the PIN, the confirmation or the market to the engine", async () => {
    await routeOrderAction(newOrder({}), { accountCode: "1840" });
    const text = fake.sent.join("\n");
    expect(text).not.toContain("4321");
    expect(text).not.toContain("confirmText");
    expect(text).not.toContain("marketCode");
  });

  it.each([
    ["market action", newOrder({ price: "" }, "new_market"), { ord_type: "market" }],
    ["pmex_new with a market draft", newOrder({ orderClass: "MARKET", price: undefined }, "pmex_new"), { ord_type: "market" }],
    ["short sells", newOrder({ side: "SHORT" }), { side: "sell" }],
    ["unknown time in force is day", newOrder({ timeInForce: "GTC" }), { tif: "day" }],
    ["ioc in any case", newOrder({ timeInForce: "Ioc" }), { tif: "ioc" }],
    ["fractional volume is cut", newOrder({ volume: "2.9" }), { qty: 2 }],
  ])("%s", async (_name, action, fields) => {
    const result = await routeOrderAction(action, { accountCode: "1840" });
    expect(result.ok).toBe(true);
    expect(bodies()[0]).toMatchObject(fields);
    if ((fields as { ord_type?: string }).ord_type === "market") expect("price_ticks" in bodies()[0]!).toBe(false);
  });

  it("takes the client order prefix 'cl' when the draft has none", async () => {
    await routeOrderAction(newOrder({ clientOrderNo: "" }), { accountCode: "1840" });
    expect(bodies()[0]!.cl_ord_id).toMatch(/^cl[0-9a-f]{24}$/);
  });

  it.each([
    ["volume below one", newOrder({ volume: "0.5" }), "Enter a valid volume."],
    ["no volume", newOrder({ volume: undefined }), "Enter a valid volume."],
    ["zero price", newOrder({ price: "0" }), "Enter a valid limit price."],
    ["text price", newOrder({ price: "abc" }), "Enter a valid limit price."],
  ])("%s fails before anything is sent", async (_name, action, error) => {
    expect(await routeOrderAction(action, { accountCode: "1840" })).toEqual({ ok: false, error });
    expect(probes()).toEqual([]);
  });

  it.each([
    [{}, { ...newOrder({ clientCode: "" }), accountCode: "" }, "No trading account available."],
    [{ accountCode: " 1840 " }, newOrder({}), "1840"],
    [{}, { ...newOrder({}), accountCode: "ACT" }, "ACT"],
    [{}, newOrder({}), "C-1840"],
    [{}, newOrder({ clientCode: "", accountCode: "DRAFT-ACC" }), "DRAFT-ACC"],
  ])("account from options %j", async (options, action, expected) => {
    const result = await routeOrderAction(action, options);
    if (expected.startsWith("No ")) expect(result).toEqual({ ok: false, error: expected });
    else expect(bodies()[0]!.account_id).toBe(expected);
  });

  it("UAT always trades the test account", async () => {
    enter("uat");
    await routeOrderAction(newOrder({}), { accountCode: "1840" });
    expect(bodies()[0]!.account_id).toBe("account-1");
    expect([probes()[0]!.auth, probes()[0]!.csrf]).toEqual(["none", "omit"]);
  });

  it("reports the id of a reply that names it orderId", async () => {
    engineReplies = () => ok(201, { orderId: "ENG-9" });
    const result = await routeOrderAction(newOrder({}), { accountCode: "1840" });
    expect(result.receipt?.orderId).toBe("ENG-9");
  });

  it.each([
    [
      ok(409, { error: { code: "tgw_down", message: "TGW not connected", retryable: true } }),
      "Exchange gateway down — retryable",
      "tgw_down",
      true,
    ],
    [ok(400, { code: "qty_invalid", message: "qty too large", retryable: false }), "qty too large", "qty_invalid", false],
    [ok(401, "nope"), "Please sign in again", "unauthenticated", false],
    [ok(503, { retryable: true }), "Request failed (503)", null, true],
  ])("engine refusal %j", async (reply, error, code, retryable) => {
    engineReplies = () => reply;
    expect(await routeOrderAction(newOrder({}), { accountCode: "1840" })).toEqual({
      ok: false,
      error,
      code,
      status: reply.status,
      body: reply.body,
      retryable,
    });
  });

  it("a rejected engine call keeps its own text", async () => {
    engineReplies = () => "Engine probe failed (POST /v1/orders): connection refused";
    expect(await routeOrderAction(newOrder({}), { accountCode: "1840" })).toMatchObject({
      ok: false,
      error: "Engine probe failed (POST /v1/orders): connection refused",
      status: 0,
    });
  });
});

describe("engine route: cancels", () => {
  it("cancels each number on its own and fails as a whole with the first error", async () => {
    const result = await routeOrderAction(
      { action: "cancel_multi", confirmText: "YES", orderNos: ["17", "EX-DEMO-001", "", "  "], pin: "1" },
      { accountCode: "1840" },
    );
    expect(probes().map((a) => a.path)).toEqual(["/v1/orders/17/cancel"]);
    expect(bodies()[0]).toMatchObject({ account_id: "1840", order_id: 17 });
    expect(bodies()[0]!.command_id).toMatch(/^cxl-/);
    expect(result).toEqual({
      ok: false,
      error: "Invalid order id",
      receipt: {
        action: "cancel_multi",
        routingMode: "engine",
        results: [
          { orderNo: "17", ok: true },
          { orderNo: "EX-DEMO-001", ok: false, error: "Invalid order id" },
        ],
        commands: [
          { header: "CANCEL", wire: "17", rawReply: "204", accepted: true },
          { header: "CANCEL", wire: "EX-DEMO-001", rawReply: "Invalid order id", accepted: false },
        ],
      },
    });
  });

  it("keeps going after an engine refusal, one request at a time in list order", async () => {
    engineReplies = (args) => (args.path === "/v1/orders/18/cancel" ? ok(404, { error: { code: "unknown_order" } }) : ok(204, null));
    const result = await routeOrderAction({ action: "cancel_multi", orderNos: [" 18 ", 19, "20"] }, { accountCode: "1840" });
    expect(probes().map((a) => a.path)).toEqual(["/v1/orders/18/cancel", "/v1/orders/19/cancel", "/v1/orders/20/cancel"]);
    expect(result.ok).toBe(false);
    expect(result.error).toBe("Order not found");
    expect(result.receipt?.results?.map((r) => [r.orderNo, r.ok, r.code ?? null])).toEqual([
      ["18", false, "unknown_order"],
      ["19", true, null],
      ["20", true, null],
    ]);
  });

  it("succeeds only when every number is cancelled", async () => {
    const result = await routeOrderAction({ action: "cancel_single", orderNos: ["21"] }, { accountCode: "1840" });
    expect(result.ok).toBe(true);
    expect("error" in result).toBe(false);
  });

  it.each([
    [[], "No order selected."],
    [["", "  ", null], "No order selected."],
  ])("order numbers %j", async (orderNos, error) => {
    expect(await routeOrderAction({ action: "cancel_multi", orderNos }, { accountCode: "1840" })).toEqual({ ok: false, error });
  });

  it.each(["0x11", "1e3", "-4", "17.5"])("%s is no order id", async (orderNo) => {
    const result = await routeOrderAction({ action: "cancel_single", orderNos: [orderNo] }, { accountCode: "1840" });
    expect(result.error).toBe("Invalid order id");
    expect(probes()).toEqual([]);
  });
});

describe("engine route: replace", () => {
  const amend = (extra: Partial<OrderAction>, draft: Record<string, unknown>): OrderAction => ({
    action: "amend",
    confirmText: "YES",
    pin: "1",
    oldOrderNo: "42",
    draft: { ...limitDraft, price: undefined, volume: undefined, ...draft } as never,
    ...extra,
  });

  it("sends a new price alone", async () => {
    const result = await routeOrderAction(amend({}, { price: "88.5" }), { accountCode: "1840" });
    const [args] = probes();
    expect(args!.path).toBe("/v1/orders/42/replace");
    const body = args!.body as Record<string, unknown>;
    expect(Object.keys(body)).toEqual(["command_id", "account_id", "order_id", "replacement_cl_ord_id", "price_ticks"]);
    expect(body).toMatchObject({ order_id: 42, price_ticks: 885000 });
    expect(body.replacement_cl_ord_id).toMatch(/^r[0-9a-f]{24}$/);
    expect(result).toEqual({
      ok: true,
      receipt: {
        action: "amend",
        routingMode: "engine",
        orderId: 42,
        commands: [{ header: "REPLACE", wire: body.command_id, rawReply: "204", accepted: true }],
      },
    });
  });

  it.each([
    ["neither qty nor price", amend({}, { price: "", volume: " " }), "Replace requires a new qty and/or price."],
    ["empty order number", amend({ oldOrderNo: "" }, { price: "1" }), "Exchange order number is required."],
    ["blank order number", amend({ oldOrderNo: "  " }, { price: "1" }), "Exchange order number is required."],
    ["no order number", amend({ oldOrderNo: undefined }, { price: "1" }), "Exchange order number is required."],
    ["non-numeric order number", amend({ oldOrderNo: "EX-DEMO-001" }, { price: "1" }), "Exchange order number is required."],
    ["bad volume", amend({}, { volume: "0" }), "Enter a valid volume."],
    ["bad price", amend({}, { price: "-2" }), "Enter a valid price."],
  ])("%s fails", async (_name, action, error) => {
    expect(await routeOrderAction(action, { accountCode: "1840" })).toEqual({ ok: false, error });
    expect(probes()).toEqual([]);
  });

  it.each([
    [{ action: "change", oldOrderNo: "", orderNo: "43" }, "/v1/orders/43/replace"],
    [{ action: "replace", oldOrderNo: undefined, orderId: 44 }, "/v1/orders/44/replace"],
  ])("%j", async (extra, path) => {
    await routeOrderAction(amend(extra, { volume: "10" }), { accountCode: "1840" });
    expect(probes()[0]!.path).toBe(path);
    expect(bodies()[0]!.qty).toBe(10);
  });
});

describe("unsupported and OMS-routed actions", () => {
  it.each(["basket", "preview", "validate", "cancel_all", "liquidate", "execute_at_market", "pmex_cancel"])(
    "%s is not an engine action",
    async (name) => {
      expect(await routeOrderAction({ action: name, confirmText: "YES" }, { accountCode: "1840" })).toEqual({
        ok: false,
        error: `Unsupported engine action: ${name}`,
      });
    },
  );

  it("design mode confirms a basket through the mock without native code", async () => {
    enter("design");
    expect(await routeOrderAction({ action: "basket", confirmText: "YES", drafts: [] }, { accountCode: "1840" })).toEqual({
      ok: true,
      receipt: { action: "basket", routingMode: "demo", exchangeRouted: false },
    });
    expect(fake.sent).toEqual([]);
  });
});

describe("OMS route", () => {
  beforeEach(() => {
    localStorage.setItem("quillmoor.engineUrl", "/");
    settings.reloadEngineSettings();
  });

  const omsCalls = () => fake.calls("oms_request").map((m) => m.args);

  it.each([
    [{ receipt: { routingMode: "oms" }, commandReceipt: { x: 1 } }, { routingMode: "oms" }],
    [{ commandReceipt: { routingMode: "nest" } }, { routingMode: "nest" }],
    [{ accepted: true }, { accepted: true }],
  ])("passes the action on unchanged and reads the receipt of %j", async (body, receipt) => {
    fake.on("oms_request", () => ok(200, body));
    const action: OrderAction = { action: "basket", confirmText: "YES", drafts: [], pin: "9", marketCode: "REG" };
    expect(await routeOrderAction(action, { accountCode: "1840" })).toEqual({ ok: true, receipt });
    expect(omsCalls()).toEqual([{ serverUrl: "http://127.0.0.1:3001", method: "POST", path: "/api/oms/quillmoor/actions", body: action }]);
  });

  it("reports the OMS's error text", async () => {
    fake.on("oms_request", () => ok(422, { error: "PIN mismatch" }));
    expect(await routeOrderAction({ action: "new_limit" }, {})).toEqual({ ok: false, error: "PIN mismatch" });
  });

  it("cancels simulated orders one number at a time and reports each", async () => {
    fake.on("oms_request", (m) =>
      (m.args.body as { orderId: string }).orderId === "EX-SIM-2" ? ok(404, { message: "Unknown order" }) : ok(200, { ok: true }),
    );
    const result = await routeOrderAction(
      { action: "cancel_multi", confirmText: "YES", orderNos: ["EX-SIM-1", "EX-SIM-2", " ", "EX-SIM-3"], pin: "77", accountCode: "ACT" },
      { accountCode: "1840" },
    );
    expect(omsCalls().map((a) => [a.path, a.body])).toEqual([
      ["/api/oms/orders/simulate-cancel", { accountCode: "1840", orderId: "EX-SIM-1", pin: "77" }],
      ["/api/oms/orders/simulate-cancel", { accountCode: "1840", orderId: "EX-SIM-2", pin: "77" }],
      ["/api/oms/orders/simulate-cancel", { accountCode: "1840", orderId: "EX-SIM-3", pin: "77" }],
    ]);
    expect(result.ok).toBe(false);
    expect(result.error).toBe("Unknown order");
    expect(result.receipt?.commands).toEqual([
      { header: "SIMULATE_CANCEL", wire: "EX-SIM-1", rawReply: "Simulated cancel accepted", accepted: true },
      { header: "SIMULATE_CANCEL", wire: "EX-SIM-2", rawReply: "Unknown order", accepted: false },
      { header: "SIMULATE_CANCEL", wire: "EX-SIM-3", rawReply: "Simulated cancel accepted", accepted: true },
    ]);
    expect(result.receipt).toMatchObject({ exchangeRouted: false, routingMode: "simulated" });
  });

  it("a simulated cancel that all succeed is a success; the action's account is the fallback", async () => {
    fake.on("oms_request", () => ok(200, {}));
    const result = await routeOrderAction({ action: "cancel_single", orderNos: ["EX-SIM-9"], accountCode: "ACT" }, {});
    expect(result.ok).toBe(true);
    expect(omsCalls()[0]!.body).toEqual({ accountCode: "ACT", orderId: "EX-SIM-9" });
  });

  it("a cancel whose first number is not simulated goes to the actions path", async () => {
    fake.on("oms_request", () => ok(200, { receipt: { routingMode: "oms" } }));
    await routeOrderAction({ action: "cancel_multi", orderNos: ["17", "EX-SIM-1"] }, {});
    expect(omsCalls().map((a) => a.path)).toEqual(["/api/oms/quillmoor/actions"]);
  });

  it("turns a rejected command into a failure", async () => {
    fake.on("oms_request", () => {
      throw "OMS request failed (POST /api/oms/quillmoor/actions): timed out";
    });
    expect(await routeOrderAction({ action: "preview" }, {})).toEqual({
      ok: false,
      error: "OMS request failed (POST /api/oms/quillmoor/actions): timed out",
    });
  });
});
