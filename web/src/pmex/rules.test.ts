import { describe, expect, it } from "vitest";

import { firstText, formatFixed, formatGatewayTime, gatewayTimeMs, listOf, symbolName, timeSortKey } from "./rules";

describe("time rule", () => {
  const DEC_16 = Date.UTC(2026, 11, 16, 9, 30, 0);
  it.each([
    ["seconds", DEC_16 / 1000, DEC_16],
    ["seconds as text", String(DEC_16 / 1000), DEC_16],
    ["milliseconds", DEC_16, DEC_16],
    ["fractional seconds", DEC_16 / 1000 + 0.25, DEC_16 + 250],
    ["ISO text", "2026-12-16T09:30:00Z", DEC_16],
    ["last second below the bound", 99_999_999_999, 99_999_999_999_000],
    ["first millisecond at the bound", 100_000_000_000, 100_000_000_000],
    ["empty", "", null],
    ["null", null, null],
    ["not a time", "soon", null],
    ["infinite", Infinity, null],
  ])("%s", (_name, value, ms) => {
    expect(gatewayTimeMs(value)).toBe(ms);
  });

  it("sorts seconds and milliseconds as one kind of value", () => {
    const times = [DEC_16 + 1000, DEC_16 / 1000, "2026-12-16T09:29:59Z", null];
    expect([...times].sort((a, b) => timeSortKey(a) - timeSortKey(b))).toEqual([
      null,
      "2026-12-16T09:29:59Z",
      DEC_16 / 1000,
      DEC_16 + 1000,
    ]);
  });

  it("shows no 1970 date for seconds, text as it came, a dash for nothing", () => {
    expect(formatGatewayTime(DEC_16 / 1000)).toContain("2026");
    expect(formatGatewayTime("soon")).toBe("soon");
    expect(formatGatewayTime("")).toBe("—");
  });
});

describe("record readers", () => {
  it.each([
    [[{ a: 1 }, 2], [{ a: 1 }]],
    [{ items: [{ b: 1 }], positions: [{ c: 1 }] }, [{ b: 1 }]],
    [{ deals: [{ d: 1 }] }, [{ d: 1 }]],
    [{ rates: "none" }, []],
    [{ other: [] }, []],
    [null, []],
  ])("list of %j", (answer, rows) => {
    expect(listOf(answer)).toEqual(rows);
  });

  it.each([
    [{ name: "A", symbol: "B" }, "A"],
    [{ name: "", symbol: "B" }, "B"],
    [{}, ""],
  ])("name of %j", (record, name) => {
    expect(symbolName(record)).toBe(name);
  });

  it("first value skips absent, null and empty; numbers need to be finite", () => {
    expect(firstText({ ticket: "", order: null, position: 0 }, ["ticket", "order", "position"])).toBe("0");
    expect(firstText({}, ["ticket"])).toBe("—");
    expect([formatFixed("1.5"), formatFixed(2, 4), formatFixed("x"), formatFixed(null), formatFixed(true)]).toEqual([
      "1.50",
      "2.0000",
      "—",
      "—",
      "—",
    ]);
  });

  it("a blank or list gateway value is no number, not 0", () => {
    expect([formatFixed(" "), formatFixed([5]), formatFixed(Infinity)]).toEqual(["—", "—", "—"]);
  });
});
