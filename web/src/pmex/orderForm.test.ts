import { describe, expect, it } from "vitest";

import { buildOrderRequest, createCheckGate, initialForm, placeLabel, type OrderForm, type OrderMode } from "./orderForm";

const form = (over: Partial<OrderForm> = {}): OrderForm => ({ ...initialForm(), ...over });

describe("order request from the form", () => {
  const cases: Array<[string, OrderMode, Partial<OrderForm>, Record<string, unknown>, ("SELL" | undefined)?, boolean?]> = [
    ["market", "MARKET", { price: "12" }, { order_type: "MARKET", price: null, stop_limit: null, action: "BUY" }],
    [
      "tick chart trades at market, dropping a kept price",
      "TICKS",
      { price: "12", stopLimit: "11" },
      { order_type: "MARKET", price: null, stop_limit: null },
    ],
    ["stop limit", "STOP_LIMIT", { price: "10", stopLimit: "9.5" }, { order_type: "BUY_STOP_LIMIT", price: 10, stop_limit: 9.5 }],
    ["sell limit", "LIMIT", { side: "SELL", price: "0" }, { order_type: "SELL_LIMIT", action: "SELL", price: null, stop_limit: null }],
    ["stop ignores the stop-limit price", "STOP", { price: "5", stopLimit: "4" }, { order_type: "BUY_STOP", price: 5, stop_limit: null }],
    ["one-click sell from a pending mode", "LIMIT", { price: "10" }, { order_type: "MARKET", action: "SELL", price: null }, "SELL", true],
    [
      "defaults for empty fields",
      "MARKET",
      { comment: "  ", deviation: "", sl: "", tp: "0", volume: "" },
      { comment: "Quill Moor PMEX", deviation: 0, sl: null, tp: null, volume: 0 },
    ],
    ["texts that are no numbers", "MARKET", { volume: "abc", deviation: "x", sl: "y" }, { volume: null, deviation: 0, sl: null }],
    [
      "the rest as typed",
      "MARKET",
      { comment: " hedge ", fill: "IOC", timePolicy: "DAY", volume: "0.25", tp: "2400.5" },
      { comment: "hedge", type_filling: "IOC", type_time: "DAY", volume: 0.25, tp: 2400.5, magic: 10001, symbol: "GO10OZ-DE26" },
    ],
  ];
  it.each(cases)("%s", (_name, mode, over, expected, side, oneClick) => {
    expect(buildOrderRequest("GO10OZ-DE26", mode, form(over), side, oneClick)).toMatchObject(expected);
  });

  it.each([
    ["MARKET", "BUY", "Place BUY"],
    ["TICKS", "SELL", "Place SELL"],
    ["STOP_LIMIT", "BUY", "Place BUY STOP LIMIT"],
    ["LIMIT", "SELL", "Place SELL LIMIT"],
  ] as const)("%s %s is labelled %j", (mode, side, label) => {
    expect(placeLabel(mode, side)).toBe(label);
  });
});

describe("check gate", () => {
  const request = buildOrderRequest("A", "MARKET", form());

  it("holds a check of the unchanged form and places exactly what was checked", () => {
    const gate = createCheckGate();
    const hold = gate.begin(request);
    expect(hold({ preflight: { margin: 5 } })).toBe(true);
    expect(gate.held()).toEqual({ request, answer: { preflight: { margin: 5 } } });
  });

  it("a check answer arriving after an edit never enables Place", () => {
    const gate = createCheckGate();
    const hold = gate.begin(request);
    gate.edit();
    expect(hold({ ok: true })).toBe(false);
    expect(gate.held()).toBeNull();
  });

  it("an edit after a check clears it; a newer check still holds", () => {
    const gate = createCheckGate();
    gate.begin(request)({});
    gate.edit();
    expect(gate.held()).toBeNull();
    const second = buildOrderRequest("A", "MARKET", form({ volume: "2" }));
    gate.begin(second)({ n: 2 });
    expect(gate.held()?.request.volume).toBe(2);
  });
});
