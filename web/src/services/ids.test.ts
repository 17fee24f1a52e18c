import { describe, expect, it, vi } from "vitest";

import { buildOrderDraft } from "./orderDraft";
import { newClOrdId, newCommandId } from "./ids";

describe("newCommandId", () => {
  it("is the prefix, a hyphen and a 32-digit UUID without hyphens", () => {
    const id = newCommandId("cxl");
    expect(id).toMatch(/^cxl-[0-9a-f]{32}$/);
    expect(newCommandId()).toMatch(/^cmd-[0-9a-f]{32}$/);
    expect(newCommandId("cxl")).not.toBe(id);
  });

  it("is cut to 64 characters", () => {
    const id = newCommandId("p".repeat(70));
    expect(id).toBe("p".repeat(64));
  });

  it("falls back to clock and random without the UUID generator", () => {
    vi.spyOn(crypto, "randomUUID").mockImplementation(() => {
      throw new Error("insecure context");
    });
    vi.spyOn(Date, "now").mockReturnValue(1788336000123);
    vi.spyOn(Math, "random").mockReturnValue(0.4242429);
    expect(newCommandId("rpl")).toBe("rpl-1788336000123424242");
    expect(newClOrdId("r")).toBe("r1788336000123");
  });
});

describe("newClOrdId", () => {
  it.each([
    ["r", /^r[0-9a-f]{24}$/],
    [undefined, /^cl[0-9a-f]{24}$/],
    ["a b.c", /^abc[0-9a-f]{24}$/],
    ["QM-1788336000123", /^QM-1788336000123[0-9a-f]{16}$/],
  ])("prefix %j", (prefix, pattern) => {
    const id = newClOrdId(prefix);
    expect(id).toMatch(pattern);
    expect(id.length).toBeLessThanOrEqual(32);
  });

  it("keeps the client order number of a fresh draft and stays at 32 characters", () => {
    const draft = buildOrderDraft({ clientCode: "1840", symbol: " ogdc ", side: "BUY", orderClass: "LIMIT", price: "88.3", volume: "10" });
    expect(draft.clientOrderNo).toMatch(/^QM-\d{13}$/);
    const id = newClOrdId(draft.clientOrderNo);
    expect(id.startsWith(draft.clientOrderNo)).toBe(true);
    expect(id).toHaveLength(32);
  });
});

describe("buildOrderDraft", () => {
  it("lists its keys in order and leaves the price out of a market order", () => {
    vi.spyOn(Date, "now").mockReturnValue(1788336000123);
    const limit = buildOrderDraft({
      clientCode: "C1",
      symbol: " hbl ",
      side: "SELL",
      orderClass: "LIMIT",
      price: "98.5",
      volume: "50",
      timeInForce: "IOC",
    });
    expect(Object.entries(limit)).toEqual([
      ["clientCode", "C1"],
      ["symbol", "HBL"],
      ["side", "SELL"],
      ["orderClass", "LIMIT"],
      ["price", 98.5],
      ["volume", 50],
      ["pinRequired", true],
      ["timeInForce", "IOC"],
      ["clientOrderNo", "QM-1788336000123"],
    ]);
    const market = buildOrderDraft({ clientCode: "C1", symbol: "HBL", side: "BUY", orderClass: "MARKET", price: "98.5", volume: 5 });
    expect("price" in market).toBe(false);
    expect(market.timeInForce).toBe("DAY");
  });
});
