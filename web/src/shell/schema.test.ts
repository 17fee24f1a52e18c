import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { installFakeIpc, removeFakeIpc, type FakeIpc } from "../test/fakeIpc";
import { answerOf } from "./commands";
import { invoke } from "./core";
import { listen } from "./event";
import { monitorPayload, payloadLabel, sizePayload } from "./schema";

describe("OMS and engine call answers", () => {
  const failed = { ok: false, status: 0, body: null, authError: null };
  it.each([
    [
      "a full answer",
      { ok: true, status: 200, body: { a: [1] }, authError: null },
      { ok: true, status: 200, body: { a: [1] }, authError: null },
    ],
    ["no body (a 204)", { ok: true, status: 204 }, { ok: true, status: 204, body: null, authError: null }],
    ["ok given as text", { ok: "true", status: 200, body: 1 }, { ok: false, status: 200, body: 1, authError: null }],
    ["a status given as text", { ok: false, status: "500", body: null }, { ok: false, status: 0, body: null, authError: null }],
    ["an auth error", { ok: false, status: 401, authError: "expired" }, { ok: false, status: 401, body: null, authError: "expired" }],
    ["an auth error that is no text", { ok: false, status: 401, authError: 7 }, { ok: false, status: 401, body: null, authError: null }],
    ["no answer", null, failed],
    ["a list", [{ ok: true }], failed],
    ["text", "ok", failed],
  ])("oms_request: %s", (_name, value, want) => {
    expect(answerOf("oms_request", value)).toEqual(want);
    expect(answerOf("engine_probe", value)).toEqual(want);
  });

  it("keeps a body's own keys, extra keys and order as the server sent them", () => {
    const body = { z: 1, a: { huge: "123456789012345678901234567890" }, extra: true };
    expect(JSON.stringify(answerOf("oms_request", { ok: true, status: 200, body, authError: null }).body)).toBe(JSON.stringify(body));
  });

  it.each([
    ["no answer", null, { ok: false, status: 0, contentType: null, filename: null, base64: null, error: null }],
    [
      "a file",
      { ok: true, status: 200, contentType: "text/csv", filename: "a.csv", base64: "QQ==", error: null },
      { ok: true, base64: "QQ==" },
    ],
    [
      "a failure with its text",
      { ok: false, status: 500, error: "boom", base64: 5 },
      { ok: false, status: 500, error: "boom", base64: null },
    ],
  ])("oms_download: %s", (_name, value, want) => {
    expect(answerOf("oms_download", value)).toMatchObject(want);
  });
});

describe("sign-in and session answers", () => {
  it.each([
    [
      "an authenticated session",
      { state: "authenticated", user: { id: "u", username: "a" }, redirectTo: "/x", error: null },
      { state: "authenticated", user: { id: "u" }, redirectTo: "/x" },
    ],
    ["a state that is missing", { user: null }, { state: "", user: null, redirectTo: null, error: null }],
    ["a user that is text", { state: "authenticated", user: "u" }, { user: null }],
    [
      "a user's extra keys kept, codes as texts",
      { state: "authenticated", user: { id: "u", accountCodes: [3301, "3302"], desk: "A" } },
      { user: { accountCodes: ["3301", "3302"], desk: "A" } },
    ],
    [
      "a user's id of the wrong type dropped",
      { state: "authenticated", user: { id: 5, username: "a" } },
      { user: { id: undefined, username: "a" } },
    ],
  ])("oms_session: %s", (_name, value, want) => {
    expect(answerOf("oms_session", value)).toMatchObject(want);
  });

  it.each([null, "authenticated", [1], 3])("oms_session: %j reads as no answer", (value) => {
    expect(answerOf("oms_session", value)).toBeNull();
  });

  it.each([
    [
      "a success",
      { ok: true, user: { id: "u" }, accounts: ["3301", 7], permissions: ["trade"], sessionId: "s", engineExpiry: 9 },
      { ok: true, accounts: ["3301"], sessionId: "s", engineExpiry: 9 },
    ],
    [
      "a failure with its text",
      { ok: false, user: null, error: "Bad password", errorCode: "invalid_credentials" },
      { ok: false, error: "Bad password" },
    ],
    ["ok missing", { user: { id: "u" } }, { ok: false }],
    ["an expiry given as text", { ok: true, engineExpiry: "9" }, { ok: true, engineExpiry: undefined }],
  ])("oms_login: %s", (_name, value, want) => {
    expect(answerOf("oms_login", value)).toMatchObject(want);
  });

  it.each([
    ["a health answer is kept whole", { ok: true, message: "fine", environment: "uat" }, { ok: true, message: "fine", environment: "uat" }],
    ["a message of the wrong type", { ok: true, message: 3 }, { ok: true, message: undefined }],
  ])("oms_health: %s", (_name, value, want) => {
    expect(answerOf("oms_health", value)).toMatchObject(want);
  });

  it.each([
    ["oms_saved_server", "http://127.0.0.1:3000", "http://127.0.0.1:3000"],
    ["oms_saved_server", 3000, null],
    ["oms_get_access_token", { token: "x" }, null],
  ] as const)("%s: %j gives %j", (cmd, value, want) => {
    expect(answerOf(cmd, value)).toBe(want);
  });

  it.each([
    ["a body with extra keys", { body: { ok: true, x: 1 }, status: 200 }, { body: { ok: true, x: 1 }, status: 200 }],
    ["no body", { status: 502 }, { status: 502 }],
    ["text", "down", null],
  ])("PMEX answers: %s", (_name, value, want) => {
    expect(answerOf("pmex_request", value)).toEqual(want);
  });
});

describe("through the bridge", () => {
  let fake: FakeIpc;
  beforeEach(() => {
    fake = installFakeIpc();
  });
  afterEach(removeFakeIpc);

  it("hands the caller the answer its schema read", async () => {
    fake.on("oms_request", () => ({ ok: true, status: 200 }));
    await expect(invoke("oms_request", { serverUrl: "http://127.0.0.1:1", method: "GET", path: "/" })).resolves.toEqual({
      ok: true,
      status: 200,
      body: null,
      authError: null,
    });
  });

  it("refuses a subscription id that is not a number with the shell's reply text", async () => {
    fake.on("event.listen", () => "seven");
    await expect(listen("oms-sse", () => {})).rejects.toBe('Unexpected reply from the shell: "seven"');
  });
});

describe("window payloads", () => {
  it.each([
    [
      { width: 800, height: 600 },
      { width: 800, height: 600 },
    ],
    [
      { width: "800", height: 600 },
      { width: 0, height: 600 },
    ],
    [
      { width: Infinity, height: NaN },
      { width: 0, height: 0 },
    ],
    [null, { width: 0, height: 0 }],
  ])("size %j reads as %j", (value, want) => {
    expect(sizePayload.parse(value)).toEqual(want);
  });

  it.each([
    [
      { name: "DP-1", size: { width: 1920, height: 1080 }, position: { x: 0, y: 0 }, scaleFactor: 2 },
      { name: "DP-1", scaleFactor: 2 },
    ],
    [
      { name: 3, scaleFactor: 0 },
      { name: null, size: { width: 0, height: 0 }, scaleFactor: 1 },
    ],
  ])("monitor %j", (value, want) => {
    expect(monitorPayload.parse(value)).toMatchObject(want);
  });

  it.each([
    [{ label: "group-g1" }, "group-g1"],
    [{ label: 4 }, null],
    ["group-g1", null],
  ])("the window payload %j names %j", (value, want) => {
    expect(payloadLabel.parse(value)).toBe(want);
  });
});
