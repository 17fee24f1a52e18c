import { describe, expect, it } from "vitest";

import type { EngineResult } from "../services";
import { pollOutcome, type PollReplies } from "./statusPoll";

const reply = (status: number, body: unknown): EngineResult => ({
  ok: status >= 200 && status < 300,
  status,
  body,
  error: null,
  authError: null,
});
const down: EngineResult = { ok: false, status: 0, body: null, error: "Engine probe failed", authError: null };

const UP: PollReplies = {
  health: reply(200, { status: "ok" }),
  ready: reply(200, { ready: true }),
  trading: reply(200, { tradable: true, permission: true }),
};
const URL = "http://127.0.0.1:8999";

describe("engine status poll", () => {
  it("a tradable engine turns trading on with the red banner", () => {
    const out = pollOutcome(URL, UP, false);
    if (out.reset) throw new Error("reset");
    expect(out.changes).toMatchObject({
      engineUrl: URL,
      tradable: true,
      liveEnabled: true,
      simBanner: { text: "Trading enabled — orders go to the runtime engine", color: "#f05d5d" },
    });
    expect([out.changes.engineStatus.health.text, out.changes.engineStatus.ready.text, out.changes.engineStatus.trading.text]).toEqual([
      "Engine running",
      "Live to exchange",
      "Trading enabled",
    ]);
    expect(out.changes.engineStatus.raw).toEqual({
      health: { status: "ok" },
      ready: { ready: true },
      trading: { tradable: true, permission: true },
    });
  });

  it.each<[string, Partial<PollReplies>, boolean, boolean, string, string, string]>([
    [
      "unreachable engine",
      { health: down, ready: down, trading: down },
      false,
      false,
      "Trading status unavailable",
      "Trading status unavailable",
      "#e8b923",
    ],
    [
      "blocked, not ready",
      { trading: reply(200, { tradable: false, block: "not_ready" }) },
      false,
      false,
      "Submit disabled — not ready",
      "Submit disabled — not ready",
      "#e8b923",
    ],
    [
      "UAT with health up but status not ok",
      { health: reply(200, { status: "degraded" }), trading: reply(401, null) },
      true,
      true,
      "UAT trading (account-1 / load_test)",
      "UAT — Nest skipped · engine account-1 (TGW 20417/QM104217 on VPS)",
      "#f05d5d",
    ],
    [
      "UAT with the engine down",
      { health: down, ready: down, trading: down },
      true,
      false,
      "UAT — engine unreachable",
      "UAT — cannot reach runtime engine",
      "#e8b923",
    ],
  ])("%s", (_name, changes, uat, on, tradingText, banner, color) => {
    const out = pollOutcome(URL, { ...UP, ...changes }, uat);
    if (out.reset) throw new Error("reset");
    expect(out.changes.tradable).toBe(on);
    expect(out.changes.liveEnabled).toBe(on);
    expect(out.changes.engineStatus.trading.text).toBe(tradingText);
    expect(out.changes.simBanner).toEqual({ text: banner, color });
  });

  it("in UAT mode a health reply whose status is not ok shows Engine down while trading counts as up", () => {
    const out = pollOutcome(URL, { ...UP, health: reply(200, { status: "starting" }) }, true);
    expect(!out.reset && [out.changes.engineStatus.health.text, out.changes.tradable]).toEqual(["Engine down", true]);
  });

  it.each([
    ["HTTP 401", reply(401, { message: "no" })],
    ["unauthenticated code in error", reply(403, { error: { code: "unauthenticated" } })],
    ["unauthenticated code at the top", reply(200, { code: "unauthenticated" })],
  ])("outside UAT an authentication failure (%s) resets the session and changes nothing else", (_name, trading) => {
    expect(pollOutcome(URL, { ...UP, trading }, false)).toEqual({ reset: true });
  });
});
