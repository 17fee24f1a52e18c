import { describe, expect, it } from "vitest";

import { tradingMessageSchema } from "./schema";

describe("trading stream messages", () => {
  it.each([
    ["a status", { type: "WS_STATUS", status: "open", error: "" }, { type: "WS_STATUS", status: "open", error: null }],
    ["a status given as a number", { type: "WS_STATUS", status: 3, error: 500 }, { status: "3", error: "500" }],
    ["a status without fields", { type: "WS_STATUS" }, { status: null, error: null }],
    ["a snapshot whose orders are no list", { type: "snapshot", orders: "x", cursor: "41" }, { orders: [], cursor: "41" }],
    [
      "a snapshot with a huge cursor kept as sent",
      { type: "snapshot", orders: [], cursor: "99999999999999999999" },
      { cursor: "99999999999999999999" },
    ],
    ["an order with extra keys", { type: "order", order: { order_id: 1 }, cursor: 2, seq: 9 }, { order: { order_id: 1 }, seq: 9 }],
    ["an ack", { type: "ack", command_id: "c1" }, { type: "ack", command_id: "c1" }],
    ["an error without text", { type: "error", error: "" }, { type: "error", error: null }],
    ["an error whose text is no text", { type: "error", error: { code: 1 } }, { type: "error", error: null }],
    ["a session end", { type: "session_end", error: "unauthenticated" }, { error: "unauthenticated" }],
  ])("reads %s", (_name, value, want) => {
    expect(tradingMessageSchema.parse(value)).toMatchObject(want);
  });

  it.each([
    ["a raw frame", { type: "raw", text: "{" }],
    ["no type", { status: "open" }],
    ["a type in other case", { type: "Snapshot", orders: [] }],
    ["not an object", "snapshot"],
    ["null", null],
    ["a list", [{ type: "ack" }]],
  ])("reads %s as nothing", (_name, value) => {
    expect(tradingMessageSchema.parse(value)).toBeNull();
  });
});
