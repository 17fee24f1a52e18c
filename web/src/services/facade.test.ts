import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { installFakeIpc, removeFakeIpc, type FakeIpc } from "../test/fakeIpc";
import { omsErrorMessage, type OmsRequestResult } from "./facade";
import { createServices, type Services } from "./services";
import { createServiceSettings, type ServiceSettings } from "./settings";

let fake: FakeIpc;
let settings: ServiceSettings;
let s: Services;
let authHandler: () => void;

beforeEach(() => {
  fake = installFakeIpc();
  authHandler = () => {};
  settings = createServiceSettings();
  settings.setOmsServerUrl("http://127.0.0.1:3001");
  s = createServices("oms", { settings, onAuthError: () => authHandler() });
});

afterEach(() => {
  removeFakeIpc();
});

/** A command by a name the test holds as text. */
const call = (name: string, args?: unknown) => (s.invoke as unknown as (n: string, a?: unknown) => Promise<unknown>)(name, args);

function answerOms(result: OmsRequestResult) {
  fake.on("oms_request", () => result);
}

const sentArgs = (cmd: string) => fake.calls(cmd).map((m) => m.args);

describe("omsErrorMessage", () => {
  it.each([
    [
      "auth error wins",
      { ok: false, status: 401, body: { message: "x" }, authError: "session_expired" },
      "Session expired (session_expired). Please log in again.",
    ],
    [
      "error.message before message",
      { ok: false, status: 400, body: { error: { message: "Bad symbol" }, message: "other" }, authError: null },
      "Bad symbol",
    ],
    ["error as text", { ok: false, status: 422, body: { error: "PIN mismatch" }, authError: null }, "PIN mismatch"],
    ["top-level message", { ok: false, status: 409, body: { message: "Market closed" }, authError: null }, "Market closed"],
    [
      "error object without message falls to message",
      { ok: false, status: 400, body: { error: { code: "X" }, message: "m" }, authError: null },
      "m",
    ],
    ["status only", { ok: false, status: 503, body: null, authError: null }, "Request failed (503)"],
    ["status 0", { ok: false, status: 0, body: null, authError: null }, "Request failed (?)"],
    ["no status", { ok: false, body: "text" }, "Request failed (?)"],
    ["empty auth error is no auth error", { ok: false, status: 500, body: {}, authError: "" }, "Request failed (500)"],
  ])("%s", (_name, result, text) => {
    expect(omsErrorMessage(result as never)).toBe(text);
  });
});

describe("omsRequest and omsTryRequest", () => {
  it.each([
    ["GET", { a: 1 }, null],
    ["get", { a: 1 }, null],
    ["POST", null, {}],
    ["POST", undefined, {}],
    ["PATCH", { a: 1 }, { a: 1 }],
    ["DELETE", [1, 2], [1, 2]],
  ])("%s with body %j sends %j", async (method, body, sent) => {
    answerOms({ ok: true, status: 200, body: { done: true }, authError: null });
    await s.oms.request(method, "/api/oms/x", body);
    await s.oms.tryRequest(method, "/api/oms/x", body);
    expect(sentArgs("oms_request")).toEqual([
      { serverUrl: "http://127.0.0.1:3001", method, path: "/api/oms/x", body: sent },
      { serverUrl: "http://127.0.0.1:3001", method, path: "/api/oms/x", body: sent },
    ]);
  });

  it("returns the body of a success", async () => {
    answerOms({ ok: true, status: 200, body: { rows: [1] }, authError: null });
    await expect(s.oms.request("POST", "/api/oms/x")).resolves.toEqual({ rows: [1] });
    await expect(s.oms.tryRequest("POST", "/api/oms/x")).resolves.toEqual({ ok: true, body: { rows: [1] }, error: null, status: 200 });
  });

  it("reports an HTTP failure with the server's text", async () => {
    answerOms({ ok: false, status: 400, body: { error: { message: "Invalid account" } }, authError: null });
    await expect(s.oms.request("POST", "/api/oms/x")).rejects.toThrow("Invalid account");
    await expect(s.oms.tryRequest("POST", "/api/oms/x")).resolves.toEqual({
      ok: false,
      body: { error: { message: "Invalid account" } },
      error: "Invalid account",
      status: 400,
    });
  });

  it("runs the auth handler before the caller sees the auth failure", async () => {
    answerOms({ ok: false, status: 401, body: null, authError: "session_expired" });
    const order: string[] = [];
    authHandler = () => void order.push("reset");
    await s.oms.request("POST", "/api/oms/x").catch((e: Error) => order.push(e.message));
    const tried = await s.oms.tryRequest("POST", "/api/oms/x");
    order.push(String(tried.error));
    expect(order).toEqual([
      "reset",
      "Session expired (session_expired). Please log in again.",
      "reset",
      "Session expired (session_expired). Please log in again.",
    ]);
    expect(tried).toEqual({ ok: false, error: "Session expired (session_expired). Please log in again." });
  });

  it("passes a rejection through omsRequest and turns it into a value in omsTryRequest", async () => {
    fake.on("oms_request", () => {
      throw "OMS server URL changed. Please sign in again with the new URL.";
    });
    const handler = vi.fn();
    authHandler = handler;
    await expect(s.oms.request("GET", "/api/oms/x")).rejects.toBe("OMS server URL changed. Please sign in again with the new URL.");
    await expect(s.oms.tryRequest("GET", "/api/oms/x")).resolves.toEqual({
      ok: false,
      error: "OMS server URL changed. Please sign in again with the new URL.",
    });
    expect(handler).not.toHaveBeenCalled();
  });

  it("reports an auth failure as a value when the window gave no handler, or one that fails", async () => {
    answerOms({ ok: false, status: 401, body: null, authError: "unauthorized" });
    const expected = { ok: false, error: "Session expired (unauthorized). Please log in again." };
    await expect(createServices("oms", { settings }).oms.tryRequest("GET", "/x")).resolves.toEqual(expected);
    authHandler = () => {
      throw new Error("handler broke");
    };
    await expect(s.oms.tryRequest("GET", "/x")).resolves.toEqual(expected);
  });
});

describe("server URL", () => {
  it("keeps the last non-empty URL", () => {
    settings.setOmsServerUrl("http://127.0.0.1:4000");
    settings.setOmsServerUrl("");
    settings.setOmsServerUrl(null);
    expect(settings.omsServerUrl()).toBe("http://127.0.0.1:4000");
  });
});

describe("omsDownload", () => {
  it("sends the caller's body and returns the record unchanged, with no auth handling", async () => {
    const record = { ok: false, status: 401, contentType: null, filename: null, base64: null, error: "x", authError: "session_expired" };
    fake.on("oms_download", () => record);
    const handler = vi.fn();
    authHandler = handler;
    await expect(s.oms.download("POST", "/api/oms/reports/export", { tab: "statement" })).resolves.toEqual(record);
    await s.oms.download("GET", "/api/oms/reports/export", { tab: "statement" });
    expect(sentArgs("oms_download").map((a) => a.body)).toEqual([{ tab: "statement" }, null]);
    expect(handler).not.toHaveBeenCalled();
  });
});

describe("design mode", () => {
  beforeEach(() => {
    s = createServices("design", { settings });
  });

  it("answers from the mock and never reaches native code", async () => {
    expect(await s.invoke("oms_session", { serverUrl: "x" })).toEqual({ state: "unauthenticated" });
    expect(await s.oms.request("POST", "/api/oms/accounts?x=1")).toEqual({
      accounts: [
        { account: { accountCode: "1840", accountName: "Demo Trading Account", clientCode: "1840" }, label: "Demo Trading Account" },
      ],
    });
    expect((await s.oms.download("POST", "/api/oms/reports/export")).filename).toBe("demo-report.pdf");
    expect(fake.sent).toEqual([]);
  });

  it("reports a failed mock answer without error and without throwing", async () => {
    await expect(s.oms.tryRequest("POST", "/v1/orders")).resolves.toEqual({
      ok: false,
      body: { error: { code: "tgw_down", retryable: true, message: "TGW not connected" } },
      error: null,
      status: 409,
    });
    await expect(s.oms.request("POST", "/v1/orders")).resolves.toEqual({
      error: { code: "tgw_down", retryable: true, message: "TGW not connected" },
    });
  });

  it.each([
    ["workspace_load", {}],
    ["workspace_save", { layout: { version: 1 } }],
    ["workspace_clear", {}],
    ["pmex_health", { baseUrl: "http://127.0.0.1:8090" }],
    ["pmex_login", { request: { account: "7", password: "p", server: "s" } }],
    ["pmex_request", { method: "GET", path: "/dashboard", body: null }],
    ["pmex_logout", {}],
    ["pmex_market_ws_start", { symbols: ["GOLD"], interval: 0.2 }],
    ["pmex_market_ws_stop", {}],
  ])("still sends %s to native code with its arguments", async (name, args) => {
    fake.on(name, () => ({ native: name }));
    await expect(call(name, args)).resolves.toEqual({ native: name });
    expect(sentArgs(name)).toEqual([args]);
  });

  it("passes a native rejection of an always-native command through", async () => {
    fake.on("workspace_save", () => {
      throw "Permission denied";
    });
    await expect(s.invoke("workspace_save", { layout: {} })).rejects.toBe("Permission denied");
  });
});

describe("loadAccounts", () => {
  const list = {
    accounts: [
      { account: { accountCode: "A1", label: "ignored" }, label: "Main account", extra: 1 },
      { accountCode: "B2", accountName: "Second", profile: { clientCode: "C-B2" } },
      { account: { accountCode: "C3", accountName: "Third", clientCode: "C-C3" }, accountName: "outer", clientCode: "outer" },
    ],
  };

  beforeEach(() => answerOms({ ok: true, status: 200, body: list, authError: null }));

  it("flattens each entry and keeps the server's order", async () => {
    const r = await s.oms.loadAccounts();
    expect(sentArgs("oms_request")).toEqual([{ serverUrl: "http://127.0.0.1:3001", method: "POST", path: "/api/oms/accounts", body: {} }]);
    expect(r.list).toEqual(list);
    expect(r.accounts).toEqual([
      { accountCode: "A1", label: "ignored", accountName: "Main account", clientCode: undefined },
      { accountCode: "B2", accountName: "Second", profile: { clientCode: "C-B2" }, clientCode: "C-B2" },
      { accountCode: "C3", accountName: "Third", clientCode: "C-C3" },
    ]);
  });

  it.each([
    ["no selection takes the first record", {}, "A1", "A1"],
    ["a selected account takes its record's client code", { selectedAccountCode: "C3" }, "C3", "C-C3"],
    ["an unknown account falls to the selected client code", { selectedAccountCode: "Z9", selectedClientCode: "CC" }, "Z9", "CC"],
    ["an unknown account without client code uses itself", { selectedAccountCode: "Z9" }, "Z9", "Z9"],
  ])("%s", async (_name, query, code, clientCode) => {
    const r = await s.oms.loadAccounts(query);
    expect([r.code, r.clientCode]).toEqual([code, clientCode]);
  });

  it("falls back to the user's account codes, then to nothing", async () => {
    answerOms({ ok: true, status: 200, body: {}, authError: null });
    expect(await s.oms.loadAccounts({ user: { accountCodes: ["U1"] } })).toMatchObject({ accounts: [], code: "U1", clientCode: "U1" });
    expect(await s.oms.loadAccounts({ selectedClientCode: "CC" })).toMatchObject({ code: null, clientCode: "CC" });
    expect(await s.oms.loadAccounts({})).toMatchObject({ code: null, clientCode: null });
  });

  it("throws as omsRequest does", async () => {
    answerOms({ ok: false, status: 500, body: null, authError: null });
    await expect(s.oms.loadAccounts()).rejects.toThrow("Request failed (500)");
  });
});
