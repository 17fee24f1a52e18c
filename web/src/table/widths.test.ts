import { beforeEach, describe, expect, it, vi } from "vitest";

import {
  declaredWidth,
  fitColumns,
  initialWidths,
  measureHeaderLabel,
  naturalWidth,
  readStoredWidths,
  followNatural,
  type ColumnDef,
} from "./widths";

beforeEach(() => localStorage.clear());

describe("measuring a header label", () => {
  it("without a 2D context estimates 7 px a character", () => {
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(null);
    expect(measureHeaderLabel("")).toBe(0);
    expect(measureHeaderLabel("Symbol")).toBe(42);
  });

  it("with a context measures the upper-cased label and adds 0.3 px after every letter", () => {
    const ctx = { font: "", measureText: vi.fn((t: string) => ({ width: t.length * 6.1 })) };
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(ctx as never);
    document.body.style.fontFamily = "DejaVu Sans";
    expect(measureHeaderLabel("bid")).toBe(Math.ceil(3 * 6.1 + 0.9));
    expect(ctx.measureText).toHaveBeenLastCalledWith("BID");
    expect(ctx.font).toBe('600 10px "DejaVu Sans"');
  });
});

describe("the natural width of a column", () => {
  const measure = (label: string) => label.length * 10;
  it.each<[string, ColumnDef, number]>([
    ["label only", { key: "a", label: "Symbol" }, 90],
    ["a declared width beats the label", { key: "a", label: "Sym", width: 120 }, 120],
    ["the label beats a small declared width", { key: "a", label: "Symbol", width: 50 }, 90],
    ["a width given as text", { key: "a", label: "", width: "88px" }, 88],
    ["a text width that is no number", { key: "a", label: "", width: "wide" }, 36],
    ["no label, no width: the minimum", { key: "a" }, 36],
    ["no label, own minimum", { key: "a", minWidth: 50 }, 50],
    ["the minimum beats everything", { key: "a", label: "A", width: 10, minWidth: 300 }, 300],
    ["a width that is not finite", { key: "a", width: Number.POSITIVE_INFINITY }, 36],
  ])("%s", (_name, col, want) => {
    expect(naturalWidth(col, measure)).toBe(want);
  });

  it.each([
    [12, 12],
    ["12.5em", 12.5],
    [" 40", 40],
    [".5", 0.5],
    ["px40", 0],
    [undefined, 0],
    [null, 0],
    [Number.NaN, 0],
  ])("declared width of %j is %d", (w, want) => {
    expect(declaredWidth(w)).toBe(want);
  });
});

describe("stored width records", () => {
  const columns: ColumnDef[] = [
    { key: "symbol", label: "Symbol", minWidth: 60 },
    { key: "ltp", label: "LTP" },
  ];
  const natural = [90, 60];
  it.each<[string, string | null, Record<string, unknown>]>([
    ["nothing stored", null, { symbol: 90, ltp: 60 }],
    [
      "version 2 overlays, below the minimum too, and keeps foreign keys",
      '{"v":2,"widths":{"symbol":20,"gone":140}}',
      { symbol: 20, ltp: 60, gone: 140 },
    ],
    ["version 1 is ignored", '{"v":1,"widths":{"symbol":200}}', { symbol: 90, ltp: 60 }],
    ["a version given as text is ignored", '{"v":"2","widths":{"symbol":200}}', { symbol: 90, ltp: 60 }],
    ["a record without widths is ignored", '{"v":2}', { symbol: 90, ltp: 60 }],
    ["widths that are a list are ignored", '{"v":2,"widths":[1,2]}', { symbol: 90, ltp: 60 }],
    ["bad JSON is ignored", "{v:2", { symbol: 90, ltp: 60 }],
    ["a stored width that is no number gives the natural one", '{"v":2,"widths":{"symbol":"wide","ltp":-3}}', { symbol: 90, ltp: 60 }],
  ])("%s", (_name, stored, want) => {
    if (stored !== null) localStorage.setItem("k", stored);
    expect(initialWidths(columns, natural, "k")).toEqual(want);
  });

  it("without a storage key reads nothing", () => {
    localStorage.setItem("", '{"v":2,"widths":{"symbol":1}}');
    expect(readStoredWidths(undefined)).toBeNull();
    expect(initialWidths(columns, natural)).toEqual({ symbol: 90, ltp: 60 });
  });

  it.each<[string, Record<string, unknown>, Record<string, number>, Record<string, unknown>]>([
    [
      "a new column gets its natural width, the others stay",
      { symbol: 20, gone: 140 },
      { symbol: 90 },
      { symbol: 20, gone: 140, ltp: 60, vol: 70 },
    ],
    [
      "a column still at its old natural width follows the new one",
      { symbol: 80, ltp: 50, vol: 70 },
      { symbol: 80, ltp: 50, vol: 70 },
      { symbol: 90, ltp: 60, vol: 70 },
    ],
    [
      "a width set by hand stays when the natural one moves",
      { symbol: 120, ltp: 50, vol: 70 },
      { symbol: 80, ltp: 50, vol: 70 },
      { symbol: 120, ltp: 60, vol: 70 },
    ],
    ["a width that is no number gets the natural one", { symbol: "wide", ltp: -1, vol: 70 }, {}, { symbol: 90, ltp: 60, vol: 70 }],
  ])("when the natural widths change: %s", (_name, current, previous, want) => {
    const three = [...columns, { key: "vol", label: "Vol" }];
    const next = followNatural(current, three, previous, [90, 60, 70]);
    expect(next).toEqual(want);
    expect(followNatural(next, three, { symbol: 90, ltp: 60, vol: 70 }, [90, 60, 70])).toBe(next);
  });
});

describe("fitting the columns to the panel", () => {
  const cols = (n: number, minWidth?: number): ColumnDef[] => Array.from({ length: n }, (_, i) => ({ key: `c${i}`, minWidth }));
  it.each<[string, ColumnDef[], Record<string, number>, number | null, { widths: number[]; fitted: boolean; total: number }]>([
    [
      "spare room shared in proportion, the last takes the rest",
      cols(3),
      { c0: 100, c1: 50, c2: 50 },
      300,
      { widths: [150, 75, 75], fitted: true, total: 300 },
    ],
    [
      "rounding lands in the last column",
      cols(3),
      { c0: 100, c1: 100, c2: 100 },
      301,
      { widths: [100, 100, 101], fitted: true, total: 301 },
    ],
    [
      "exactly the panel width: fitted, nothing to share",
      cols(2),
      { c0: 120, c1: 80 },
      200,
      { widths: [120, 80], fitted: true, total: 200 },
    ],
    ["wider than the panel: no fitting", cols(2), { c0: 120, c1: 80 }, 199, { widths: [120, 80], fitted: false, total: 200 }],
    ["unknown panel width: no fitting", cols(2), { c0: 120, c1: 80 }, null, { widths: [120, 80], fitted: false, total: 200 }],
    ["a panel of width 0: no fitting", cols(2), { c0: 120, c1: 80 }, 0, { widths: [120, 80], fitted: false, total: 200 }],
    ["a column without width counts 72", cols(2), { c0: 28 }, 200, { widths: [56, 144], fitted: true, total: 200 }],
    ["proportional shares are floored", cols(3), { c0: 33, c1: 33, c2: 34 }, 250, { widths: [82, 82, 86], fitted: true, total: 250 }],
  ])("%s", (_name, columns, widths, container, want) => {
    expect(fitColumns(columns, widths, container)).toEqual(want);
  });

  it("no columns are never fitted", () => {
    expect(fitColumns([], {}, 500)).toEqual({ widths: [], fitted: false, total: 0 });
  });
});
