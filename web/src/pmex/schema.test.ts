import { describe, expect, it } from "vitest";

import { pmexErrorText } from "../services/pmexGateway";
import { dashboardAccountSchema, refusedAnswerSchema, streamMessageSchema } from "./schema";

describe("market stream messages", () => {
  it("keeps a tick whole, its keys in the order sent", () => {
    const tick = { type: "tick", symbol: "GOLD", bid: "2650.10", ask: 2650.3, extra: { a: 1 } };
    const got = streamMessageSchema.parse(tick);
    expect(got).toEqual({ kind: "tick", symbol: "GOLD", quote: tick });
    expect(got.kind === "tick" && Object.keys(got.quote)).toEqual(["type", "symbol", "bid", "ask", "extra"]);
  });

  it.each([
    ["an open status", { type: "WS_STATUS", status: "open" }, { kind: "status", status: "open", error: null }],
    ["a status without text is closed", { type: "WS_STATUS", status: "" }, { kind: "status", status: "closed", error: null }],
    [
      "an error with its text",
      { type: "WS_STATUS", status: "error", error: "refused" },
      { kind: "status", status: "error", error: "refused" },
    ],
    ["an error text that is no text", { type: "WS_STATUS", status: "error", error: 5 }, { kind: "status", status: "error", error: null }],
    ["a tick without symbol", { type: "tick", bid: 1 }, { kind: "ignored" }],
    ["a tick whose symbol is a number", { type: "tick", symbol: 7 }, { kind: "ignored" }],
    ["another type", { type: "book", symbol: "GOLD" }, { kind: "ignored" }],
    ["text", "tick", { kind: "ignored" }],
    ["a list", [{ type: "tick", symbol: "GOLD" }], { kind: "ignored" }],
  ])("%s", (_name, value, want) => {
    expect(streamMessageSchema.parse(value)).toEqual(want);
  });
});

describe("gateway records", () => {
  it.each([
    [{ success: false }, true],
    [{ success: false, message: "not found" }, true],
    [{ success: true }, false],
    [{ success: "false" }, false],
    [null, false],
    ["false", false],
  ])("the answer %j is a refusal: %s", (value, want) => {
    expect(refusedAnswerSchema.parse(value)).toBe(want);
  });

  it.each([
    ["account", { account: { login: 1, currency: "USD" } }, { login: 1, currency: "USD" }],
    ["account_info when account is absent", { account_info: { login: 2 } }, { login: 2 }],
    ["account that is text", { account: "x" }, {}],
    ["no dashboard", null, {}],
  ])("the dashboard account from %s", (_name, value, want) => {
    expect(dashboardAccountSchema.parse(value)).toEqual(want);
  });

  it.each([
    ["an error of another type falls to the message", { error: 5, message: "m" }, "m"],
    ["a body that is text", "oops", "PMEX request failed with HTTP 502"],
  ])("a failure's text: %s", (_name, body, want) => {
    expect(pmexErrorText(body, 502)).toBe(want);
  });
});
