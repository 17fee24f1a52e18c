import { describe, expect, it } from "vitest";

import { buildTradeHistory, dealEntry, recordSide } from "./history";
import type { Row } from "./rules";

const deal = (over: Row): Row => ({ symbol: "CRUDE10-OC26", type: 0, volume: 1, price: 100, ...over });

describe("deal entry and side", () => {
  it.each([
    [0, "in"],
    [1, "out"],
    [2, "out"],
    [3, "out"],
    [4, null],
    ["DEAL_ENTRY_IN", "in"],
    ["DEAL_ENTRY_OUT", "out"],
    ["DEAL_ENTRY_INOUT", "out"],
    ["out_by", "out"],
    ["x", null],
    [null, null],
  ])("entry %j is %j", (entry, expected) => {
    expect(dealEntry({ entry })).toBe(expected);
  });
  it.each([
    [0, "BUY"],
    [1, "SELL"],
    [2, "2"],
    ["DEAL_TYPE_BUY", "BUY"],
    ["sell", "SELL"],
    ["BALANCE", "BALANCE"],
    [undefined, "—"],
  ])("type %j is %j", (type, expected) => {
    expect(recordSide({ type })).toBe(expected);
  });
});

describe("buildTradeHistory", () => {
  it("averages a BUY opened twice and closed once", () => {
    const trades = buildTradeHistory(
      [
        deal({ position_id: 41, entry: 0, volume: 1, price: 100, time: 1765000000, order: 901, profit: 0, commission: -1 }),
        deal({ position_id: 41, entry: 0, volume: 3, price: 104, time: 1765000060, commission: -1 }),
        deal({ position_id: 41, entry: 1, type: 1, volume: 4, price: 110, time: 1765000600, profit: 28, swap: -0.5, fee: -0.25 }),
      ],
      [],
    );
    expect(trades).toHaveLength(1);
    const t = trades[0]!;
    expect(t).toMatchObject({ positionId: "41", ticket: 901, side: "BUY", volume: 4, openPrice: 103, closePrice: 110 });
    expect(t.openTime).toBe(1765000000);
    expect(t.closeTime).toBe(1765000600);
    expect(t.profit).toBeCloseTo(25.25, 10);
    expect(t.change).toBeCloseTo(6.7961, 3);
  });

  it("a SELL from 100 to 95 gains 5 %", () => {
    const [t] = buildTradeHistory(
      [
        deal({ position: 7, type: 1, entry: "DEAL_ENTRY_IN", price: 100 }),
        deal({ position: 7, type: 0, entry: "DEAL_ENTRY_OUT", price: 95 }),
      ],
      [],
    );
    expect(t!.side).toBe("SELL");
    expect(t!.change).toBeCloseTo(5, 10);
  });

  it("skips open positions, deals without a position, non-trade types; an in-and-out deal closes", () => {
    const trades = buildTradeHistory(
      [
        deal({ position_id: 1, entry: 0 }),
        deal({ entry: 1 }),
        deal({ position_id: 2, entry: 0, type: 2 }),
        deal({ position_id: 2, entry: 1, type: 2 }),
        deal({ position_id: 3, entry: 0, time: 10 }),
        deal({ position_id: 3, entry: "DEAL_ENTRY_INOUT", time: 20, price: 101 }),
      ],
      [],
    );
    expect(trades.map((t) => t.positionId)).toEqual(["3"]);
  });

  it("the first order gives ticket, S/L and T/P; an order without setup time counts as first", () => {
    const deals = [deal({ position_id: 5, entry: 0, order: 77 }), deal({ position_id: 5, entry: 1 })];
    const [t] = buildTradeHistory(deals, [
      { position_id: 5, ticket: 600, time_setup: 1765000000, sl: 90, tp: 120 },
      { position_id: 5, ticket: 599, sl: 91, tp: 121 },
      { position_id: 6, ticket: 1 },
    ]);
    expect(t).toMatchObject({ ticket: 599, sl: 91, tp: 121 });
    const [bare] = buildTradeHistory([deal({ position_id: 8, entry: 0 }), deal({ position_id: 8, entry: 1 })], []);
    expect(bare!.ticket).toBe("8");
  });

  it("sorts by close time, latest first, across seconds, milliseconds and date texts", () => {
    const pair = (id: number, close: unknown) => [
      deal({ position_id: id, entry: 0, time: 1 }),
      deal({ position_id: id, entry: 1, time: close }),
    ];
    const trades = buildTradeHistory(
      [...pair(1, 1765000000), ...pair(2, 1765000100500), ...pair(3, "2026-12-06T06:00:00Z"), ...pair(4, 1764999999)],
      [],
    );
    // 2026-12-06T06:00:00Z is 1796536800 s, after the others.
    expect(trades.map((t) => t.positionId)).toEqual(["3", "2", "1", "4"]);
  });

  it("zero volumes use the first deal's price; a zero open price has no change", () => {
    const [t] = buildTradeHistory(
      [deal({ position_id: 1, entry: 0, volume: 0, price: 0 }), deal({ position_id: 1, entry: 1, volume: 0, price: 5 })],
      [],
    );
    expect(t).toMatchObject({ openPrice: 0, closePrice: 5, change: null });
  });
});
