import { afterEach, describe, expect, it } from "vitest";

import { removeFakeIpc } from "./fakeIpc";
import { FAKE_SERVER_URL, installFakeOms } from "./fakeOms";
import { testServices } from "./services";

afterEach(removeFakeIpc);

describe("fake OMS for panel tests", () => {
  it("logs what the facade sent and answers from its routes", async () => {
    const oms = installFakeOms({
      "GET /api/oms/x": (req) => ({ body: { echo: req.query } }),
      "POST /api/oms/denied": { status: 400, body: { message: "Amount too large" } },
      "POST /api/oms/gone": { status: 401, authError: "session_expired" },
      "POST /api/oms/export": { download: { ok: true, filename: "a.csv" } },
    });
    const {
      request: omsRequest,
      tryRequest: omsTryRequest,
      download: omsDownload,
    } = testServices("oms", { serverUrl: FAKE_SERVER_URL }).oms;
    expect(await omsRequest("GET", "/api/oms/x?accountCode=7%201", { ignored: 1 })).toEqual({ echo: { accountCode: "7 1" } });
    expect(await omsTryRequest("POST", "/api/oms/denied", { a: 1 })).toMatchObject({ ok: false, error: "Amount too large" });
    await expect(omsRequest("POST", "/api/oms/gone")).rejects.toThrow("Session expired (session_expired). Please log in again.");
    expect((await omsDownload("POST", "/api/oms/export", { b: 2 })).filename).toBe("a.csv");
    expect(oms.log.map((r) => [r.cmd, r.method, r.path, r.body, r.serverUrl])).toEqual([
      ["oms_request", "GET", "/api/oms/x", null, FAKE_SERVER_URL],
      ["oms_request", "POST", "/api/oms/denied", { a: 1 }, FAKE_SERVER_URL],
      ["oms_request", "POST", "/api/oms/gone", {}, FAKE_SERVER_URL],
      ["oms_download", "POST", "/api/oms/export", { b: 2 }, FAKE_SERVER_URL],
    ]);
  });
});
