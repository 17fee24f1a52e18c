import { describe, expect, it } from "vitest";

import { toWatchSelection } from "../orders/watchSelection";
import { sessionSnapshot } from "../workspace/undocked";
import { readOrderAction, readOrderTicket, readWatchSelection } from "./orderRecords";
import { defaultAppState } from "./state";

describe("records another window wrote", () => {
  it.each([
    [
      "a selection",
      { symbol: "OGDC", market: "REG", buy: "88.30", sell: 88.35, last: null },
      { symbol: "OGDC", market: "REG", buy: "88.30", sell: 88.35, last: null },
    ],
    ["a cleared selection without prices", { symbol: "HBL", market: "FUT" }, { symbol: "HBL", market: "FUT" }],
    ["a price of another kind is no price", { symbol: "X", market: "REG", buy: { v: 1 }, sell: true }, { symbol: "X", market: "REG" }],
    ["no record", "OGDC", null],
    ["nothing", undefined, null],
  ])("%s", (_name, recorded, expected) => {
    const read = readWatchSelection(recorded);
    if (expected === null) expect(read).toBeNull();
    // Absent prices stay absent: written back, the record has the keys it had.
    else expect(JSON.parse(JSON.stringify(read))).toEqual(expected);
  });

  it.each([
    [
      "a ticket",
      { symbol: "OGDC", side: "SELL", marketCode: "REG", suggestPrice: "88.35" },
      { symbol: "OGDC", side: "SELL", marketCode: "REG", suggestPrice: "88.35" },
    ],
    ["a ticket missing its texts", { symbol: 7, side: "BUY" }, { symbol: "7", side: "BUY", marketCode: "", suggestPrice: "" }],
    ["an unknown side", { symbol: "OGDC", side: "HOLD" }, null],
    ["no record", null, null],
  ])("ticket: %s", (_name, recorded, expected) => {
    expect(readOrderTicket(recorded)).toEqual(expected);
  });

  it.each([
    [{ type: "amend" }, { type: "amend" }],
    [{ type: "bunch", extra: 1 }, { type: "bunch" }],
    [{ type: "close" }, null],
    [undefined, null],
  ])("action window %j", (recorded, expected) => {
    expect(readOrderAction(recorded)).toEqual(expected);
  });

  it("a selection survives the trip through a window's record unchanged", () => {
    const selection = toWatchSelection({ scrip: "OGDC", market: "REG", cells: { buy: { value: "88.30" } }, sell: "88.35", last: "88.32" });
    const stored = JSON.stringify(sessionSnapshot({ ...defaultAppState(), watchSelection: selection }));
    const back = readWatchSelection(JSON.parse(stored).watchSelection);
    expect(JSON.stringify(back)).toBe(JSON.stringify(selection));
  });
});
