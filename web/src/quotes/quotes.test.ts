import { afterEach, describe, expect, it } from "vitest";

import { PANEL_DOCK_REQUEST_KEY } from "../workspace/undocked";
import { moverRows, moversFromSnapshot, sortMovers } from "./movers";
import { quoteMetrics } from "./quoteMetrics";
import { sectorRows, sectorsFromSnapshot, sectorsFromTicks } from "./sectors";
import { openPanelWindow, signClass, todayIso } from "./kitHelpers";
import { sortByNumber } from "../market/sorting";

afterEach(() => localStorage.clear());

describe("sortByNumber", () => {
  const rows = [{ v: 3 }, { v: "junk" }, { v: 1 }, {}, { v: "2" }, { v: null }, { v: "" }, { v: 5 }];
  it.each([
    ["desc", [5, 3, "2", 1, "junk", undefined, null, ""]],
    ["asc", [1, "2", 3, 5, "junk", undefined, null, ""]],
  ] as const)("%s puts missing and non-numeric values last, in their own order", (dir, want) => {
    expect(sortByNumber(rows, (r: { v?: unknown }) => r.v, dir).map((r: { v?: unknown }) => r.v)).toEqual(want);
  });
});

describe("Top 30 Movers", () => {
  const tick = (symbol: string, change: unknown, changePercent: unknown, totalVolume: unknown) => ({
    symbol,
    change,
    changePercent,
    totalVolume,
    companyName: `${symbol} Ltd`,
    extra: 1,
  });
  const ticks = [
    tick("A", 1, 0.5, 100),
    tick("B", -2, -1.5, 300),
    tick("C", "n/a", 2, 200),
    tick("D", 0.5, null, undefined),
    tick("E", -0.1, -3, 50),
  ];

  it("falls back to the ticks, reduced to mover fields, when topMovers is empty", () => {
    const movers = moversFromSnapshot({ topMovers: [], ticks });
    expect(movers).toHaveLength(5);
    expect(movers[0]).not.toHaveProperty("extra");
    expect(moversFromSnapshot({ topMovers: [tick("Z", 1, 1, 1)], ticks }).map((m) => m.symbol)).toEqual(["Z"]);
    expect(moversFromSnapshot(null)).toEqual([]);
  });

  it.each([
    ["volume", ["B", "C", "A", "E", "D"]],
    ["priceUp", ["A", "D", "E", "B", "C"]],
    ["pctUp", ["C", "A", "B", "E", "D"]],
    ["priceDown", ["B", "E", "D", "A", "C"]],
    ["pctDown", ["E", "B", "A", "C", "D"]],
    ["nonsense", ["B", "C", "A", "E", "D"]],
  ])("sorts by %s with missing values last", (mode, want) => {
    expect(sortMovers(ticks, mode).map((m) => m.symbol)).toEqual(want);
  });

  it("keeps 30 of 45", () => {
    const many = Array.from({ length: 45 }, (_, i) => tick(`S${i}`, -i, 0, i));
    const sorted = sortMovers(many, "priceDown");
    expect(sorted).toHaveLength(30);
    expect(sorted[0]!.symbol).toBe("S44");
  });

  it("builds rows with sign classes, company and sector, and the volume dash", () => {
    const [up, down] = moverRows([
      {
        symbol: "OGDC",
        companyName: "Oil & Gas",
        sector: "Energy",
        lastPrice: 88.3,
        change: 1.2,
        changePercent: 1.37,
        totalVolume: 1234567,
        trades: 0,
      },
      { companyName: "", lastPrice: null, change: -0.5, changePercent: -0.2 },
    ]);
    expect(up).toMatchObject({
      id: "OGDC",
      company: "Oil & Gas — Energy",
      last: "88.30",
      change: "1.20",
      pct: "1.37",
      volume: "1,234,567",
      trades: "—",
    });
    expect(up!.cells).toMatchObject({ change: { className: "cell-up" }, pct: { className: "cell-up" } });
    expect(down).toMatchObject({ id: "1", company: "—", last: "—", rowClass: "row-alt" });
    expect(down!.cells).toMatchObject({ change: { className: "cell-down" } });
  });
});

describe("Sector Performance", () => {
  it("sums ticks by sector, the later of equal volumes leading, sectorless ticks under Other", () => {
    const entries = sectorsFromTicks([
      { symbol: "A", sector: "Banks", totalVolume: 100 },
      { symbol: "B", sector: "Banks", totalVolume: 100 },
      { symbol: "C", totalVolume: "lots" },
      { symbol: "D", sector: " ", totalVolume: 50 },
      { symbol: "E", sector: "Oil", totalVolume: 500 },
    ]);
    expect(entries).toEqual([
      { sector: "Oil", totalVolume: 500, leader: "E", leaderVolume: 500 },
      { sector: "Banks", totalVolume: 200, leader: "B", leaderVolume: 100 },
      { sector: "Other", totalVolume: 50, leader: "D", leaderVolume: 50 },
    ]);
  });

  it("prefers the snapshot's own entries and shows them in the volume format", () => {
    const own = [{ sector: "Cement", totalVolume: 0, leader: "", leaderVolume: 1500 }];
    expect(sectorsFromSnapshot({ sectorPerformance: own, ticks: [{ symbol: "X", sector: "Y" }] })).toEqual(own);
    expect(sectorRows(own)[0]).toEqual({ id: "Cement", sector: "Cement", volume: "—", leader: "—", leaderVol: "1,500" });
  });
});

describe("Detailed Quote metrics", () => {
  const value = (detail: unknown, label: string) =>
    [...quoteMetrics(detail).left, ...quoteMetrics(detail).right].find((m) => m.label === label)!;

  it.each([
    [{ minPrice: 80 }, "Minimum Price", "80.00"],
    [{ lowerLock: 81.5, minPrice: 80 }, "Minimum Price", "81.50"],
    [{}, "% Change", "— %"],
    [{ changePercent: 1.234 }, "% Change", "1.23 %"],
    [{}, "% Spread", "—"],
    [{ lastTradeTime: "16:29:59" }, "Last Trade Time", "16:29:59"],
    [{ bidVolume: 0 }, "Total Bid Quantity", "—"],
    [{ bidVolume: "12000" }, "Total Bid Quantity", "12,000"],
    [{ week52High: "junk" }, "52 Week High", "—"],
  ])("%j shows %s as %s", (detail, label, want) => {
    expect(value(detail, label).value).toBe(want);
  });

  it("colours Change and % Change by the sign of the change", () => {
    expect(value({ change: -1, changePercent: 2 }, "% Change").className).toBe("cell-down");
    expect(value({ change: 0 }, "Change").className).toBeUndefined();
    expect(quoteMetrics(null).left).toHaveLength(18);
  });
});

describe("kit helpers", () => {
  it("todayIso pads the local date", () => {
    expect(todayIso(new Date(2026, 2, 5))).toBe("2026-03-05");
  });

  it.each([
    [1, "cell-up"],
    ["2.5", "cell-up"],
    [-0.01, "cell-down"],
    [0, ""],
    ["", ""],
    [null, ""],
    ["abc", ""],
    [Infinity, ""],
    [true, ""],
  ])("signClass(%j) is %j", (v, want) => {
    expect(signClass(v)).toBe(want);
  });

  it("openPanelWindow opens nothing for an unknown id and hands a known one to the workspace", async () => {
    await openPanelWindow("no-such-panel", null);
    expect(localStorage.getItem(PANEL_DOCK_REQUEST_KEY)).toBeNull();
    await openPanelWindow("scrip-browse", { marketCode: "REG" });
    expect(JSON.parse(localStorage.getItem(PANEL_DOCK_REQUEST_KEY)!)).toMatchObject({ panelId: "scrip-browse" });
  });
});
