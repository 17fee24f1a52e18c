import { afterEach, describe, expect, it } from "vitest";

import type { MarketTick } from "../market";
import {
  WATCH_COLUMNS,
  WATCH_COLUMNS_FIXED,
  formatSignedChange,
  formatSignedPercent,
  formatWatchPrice,
  formatWatchVolume,
  selectionRow,
  watchRow,
} from "./cells";
import { placeMenu } from "./ContextMenu";
import { WATCHLISTS_KEY, WATCH_PROFILES, addWatchSymbol, loadWatchProfiles, normalizeSymbolList, removeWatchSymbol } from "./profiles";
import { SortedSymbols, WatchRowCache, filterQuotes, profileQuotes } from "./rows";
import { watchSelectionKey } from "./selectionKey";

afterEach(() => localStorage.clear());

describe("formats", () => {
  it.each<[string, (v: unknown) => string, unknown, string]>([
    ["price of nothing", formatWatchPrice, undefined, "—"],
    ["price of 0 (a bid of 0)", formatWatchPrice, 0, "—"],
    ["price with grouping", formatWatchPrice, 1270, "1,270.00"],
    ["price rounds to two decimals", formatWatchPrice, 88.525, "88.53"],
    ["price of NaN", formatWatchPrice, Number.NaN, "—"],
    ["volume of nothing", formatWatchVolume, undefined, "—"],
    ["volume of 0", formatWatchVolume, 0, "—"],
    ["volume grouped", formatWatchVolume, 1234567, (1234567).toLocaleString()],
    ["change of nothing", formatSignedChange, undefined, "—"],
    ["change of 0", formatSignedChange, 0, "0.00"],
    ["positive change", formatSignedChange, 0.2, "+0.20"],
    // Zero has no sign, also a figure that only rounds to zero.
    ["tiny fall", formatSignedChange, -0.001, "0.00"],
    ["tiny rise", formatSignedChange, 0.004, "0.00"],
    ["tiny fall in percent", formatSignedPercent, -0.001, "0.00%"],
    ["smallest shown fall", formatSignedChange, -0.006, "-0.01"],
    ["large fall", formatSignedChange, -1234.5, "-1,234.50"],
    ["percent of nothing", formatSignedPercent, undefined, "—"],
    ["percent of 0", formatSignedPercent, 0, "0.00%"],
    ["positive percent", formatSignedPercent, 0.2264, "+0.23%"],
  ])("%s", (_name, format, value, expected) => {
    expect(format(value)).toBe(expected);
  });
});

describe("watchRow", () => {
  const quote: MarketTick = {
    symbol: "OGDC",
    marketCode: "REG",
    bidPrice: 0,
    askPrice: 1270,
    bidVolume: 100,
    lastPrice: 88.32,
    change: -0.001,
    changePercent: 0,
    totalVolume: 0,
    low: 88,
    average: 88.2,
    high: 88.5,
  };

  it("builds the cells with their classes", () => {
    const row = watchRow(quote, 1, true);
    expect(row).toMatchObject({
      id: "OGDC",
      market: "REG",
      scrip: "OGDC",
      buy: "—",
      sell: "1,270.00",
      last: "88.32",
      buyVol: "100",
      sellVol: "—",
      trade: "Trade",
      vol: "—",
      low: "88.00",
      avg: "88.20",
      high: "88.50",
      actions: "×",
      rowClass: "row-alt",
    });
    expect(row.cells).toEqual({
      chg: { value: "0.00", className: undefined },
      pct: { value: "0.00%", className: undefined },
      dir: { value: "—", className: undefined },
    });
    expect(watchRow(quote, 0, false)).not.toHaveProperty("rowClass");
    expect(watchRow(quote, 0, false).actions).toBe("");
  });

  it.each([
    [0, "0.00", undefined, "—", undefined],
    [0.5, "+0.50", "cell-up", "▲", "cell-up"],
    [-0.004, "0.00", undefined, "—", undefined],
    [-0.006, "-0.01", "cell-down", "▼", "cell-down"],
    [undefined, "—", undefined, "—", undefined],
  ])("change %s shows %s", (change, text, cls, dir, dirCls) => {
    const row = watchRow({ symbol: "A", marketCode: "REG", change }, 0, false);
    expect(row.cells?.chg).toEqual({ value: text, className: cls });
    expect(row.cells?.dir).toEqual({ value: dir, className: dirCls });
  });

  it("a placeholder shows dashes and its market", () => {
    const row = watchRow({ symbol: "BATA", marketCode: "FUT", placeholder: true }, 0, false);
    expect(row).toMatchObject({ placeholder: true, market: "FUT", buy: "—", last: "—", vol: "—" });
    expect(row.cells?.chg?.value).toBe("—");
  });

  it("hands the order windows the shown price texts", () => {
    expect(selectionRow(watchRow(quote, 0, false))).toEqual({
      scrip: "OGDC",
      market: "REG",
      buy: "—",
      sell: "1,270.00",
      last: "88.32",
      cells: { buy: { value: "—" }, sell: { value: "1,270.00" } },
    });
  });

  it("has 16 columns for an editable profile and 15 otherwise", () => {
    expect(WATCH_COLUMNS.map((c) => c.key)).toEqual([
      "market",
      "scrip",
      "buyVol",
      "buy",
      "sell",
      "sellVol",
      "last",
      "trade",
      "chg",
      "pct",
      "dir",
      "vol",
      "low",
      "avg",
      "high",
      "actions",
    ]);
    expect(WATCH_COLUMNS_FIXED).toHaveLength(15);
    expect(WATCH_COLUMNS.find((c) => c.key === "actions")).toEqual({
      key: "actions",
      label: "",
      width: 36,
      minWidth: 28,
      className: "watch-remove-hit watch-remove-btn",
    });
  });
});

describe("profiles", () => {
  it("has the nine profiles in tab order, three editable", () => {
    expect(WATCH_PROFILES.map((p) => p.label)).toEqual([
      "All market",
      "1st profile",
      "2nd profile",
      "3rd profile",
      "Sector watch",
      "Index watch",
      "Future watch",
      "Cap watch",
      "Portfolio watch",
    ]);
    expect(WATCH_PROFILES.filter((p) => p.editable).map((p) => p.id)).toEqual(["profile-1", "profile-2", "profile-3"]);
  });

  it.each<[string, string | null, Record<string, string[]>]>([
    [
      "nothing stored",
      null,
      {
        "profile-1": ["BATA", "AGIL", "AKBL", "HBL", "LUCK", "OGDC", "PSO", "ENGRO", "FFC"],
        "profile-2": ["OGDC", "PSO", "ENGRO", "FFC", "HBL"],
      },
    ],
    ["not JSON", "{oops", { "profile-3": ["LUCK", "AGIL", "AKBL", "BATA"] }],
    ["not an object", "[1,2]", { "profile-3": ["LUCK", "AGIL", "AKBL", "BATA"] }],
    ["an empty list", '{"profile-2": []}', { "profile-2": [], "profile-3": ["LUCK", "AGIL", "AKBL", "BATA"] }],
    [
      "a key that is no list",
      '{"profile-1": "HBL"}',
      { "profile-1": ["BATA", "AGIL", "AKBL", "HBL", "LUCK", "OGDC", "PSO", "ENGRO", "FFC"] },
    ],
    ["padded, lower-case, repeated", '{"profile-1": [" hbl", "HBL ", "", null, "luck", 7]}', { "profile-1": ["HBL", "LUCK", "7"] }],
    [
      "fixed profiles keep their lists",
      '{"sector": ["X"], "cap": []}',
      { sector: ["OGDC", "PSO", "ENGRO", "FFC"], cap: ["LUCK", "ENGRO", "PSO", "HBL"] },
    ],
  ])("loads %s", (_name, stored, expected) => {
    if (stored !== null) localStorage.setItem(WATCHLISTS_KEY, stored);
    expect(loadWatchProfiles()).toMatchObject(expected);
  });

  it("normalizeSymbolList keeps the first of repeats", () => {
    expect(normalizeSymbolList(["b", " a ", "B", undefined, "a"])).toEqual(["B", "A"]);
  });

  it("adds to the end and saves only the three editable lists", () => {
    const lists = addWatchSymbol(loadWatchProfiles(), "profile-3", "  ogdc ");
    expect(lists["profile-3"]).toEqual(["LUCK", "AGIL", "AKBL", "BATA", "OGDC"]);
    const stored = JSON.parse(localStorage.getItem(WATCHLISTS_KEY)!);
    expect(Object.keys(stored)).toEqual(["profile-1", "profile-2", "profile-3"]);
    expect(stored["profile-3"]).toEqual(lists["profile-3"]);
    expect(loadWatchProfiles()["profile-3"]).toEqual(lists["profile-3"]);
  });

  it.each([
    ["a fixed profile", "sector", "HBL"],
    ["an empty symbol", "profile-1", "   "],
    ["a symbol already there", "profile-1", " hbl "],
  ])("does not add to %s and saves nothing", (_name, profile, symbol) => {
    const lists = loadWatchProfiles();
    expect(addWatchSymbol(lists, profile, symbol)).toBe(lists);
    expect(localStorage.getItem(WATCHLISTS_KEY)).toBeNull();
  });

  it("removes only from an editable profile that has the symbol", () => {
    const lists = loadWatchProfiles();
    expect(removeWatchSymbol(lists, "sector", "OGDC")).toBe(lists);
    expect(removeWatchSymbol(lists, "profile-2", "XYZ")).toBe(lists);
    expect(removeWatchSymbol(lists, "profile-2", "pso")["profile-2"]).toEqual(["OGDC", "ENGRO", "FFC", "HBL"]);
  });
});

describe("rows shown", () => {
  const quotes = new Map<string, MarketTick>([
    ["PSO", { symbol: "PSO", marketCode: "REG" }],
    ["HBL", { symbol: "HBL", marketCode: "REG" }],
    ["AGIL", { symbol: "AGIL", marketCode: "REG" }],
  ]);
  const sorted = new SortedSymbols().of(quotes);

  it.each<[string, string, string[] | undefined, string[]]>([
    ["all market, sorted", "all-market", [], ["AGIL", "HBL", "PSO"]],
    ["an empty profile shows all", "profile-2", [], ["AGIL", "HBL", "PSO"]],
    ["a profile in its own order", "profile-1", ["PSO", "BATA", "HBL"], ["PSO", "BATA", "HBL"]],
  ])("%s", (_name, id, list, expected) => {
    expect(profileQuotes(quotes, sorted, id, list, "FUT").map((q) => q.symbol)).toEqual(expected);
  });

  it("fills symbols the feed lacks with placeholders of the app's market", () => {
    const [, bata] = profileQuotes(quotes, sorted, "profile-1", ["PSO", "BATA"], "FUT");
    expect(bata).toEqual({ symbol: "BATA", marketCode: "FUT", placeholder: true });
  });

  it("filters on the trimmed, lower-cased text", () => {
    const all = profileQuotes(quotes, sorted, "all-market", [], "REG");
    expect(filterQuotes(all, "  h ").map((q) => q.symbol)).toEqual(["HBL"]);
    expect(filterQuotes(all, "")).toHaveLength(3);
  });

  it("re-sorts when a symbol arrives", () => {
    const map = new Map(quotes);
    const s = new SortedSymbols();
    expect(s.of(map)).toEqual(["AGIL", "HBL", "PSO"]);
    map.set("BATA", { symbol: "BATA", marketCode: "REG" });
    expect(s.of(map)).toEqual(["AGIL", "BATA", "HBL", "PSO"]);
  });
});

describe("placeMenu", () => {
  it.each([
    ["room enough", [100, 100], { left: 100, top: 100 }],
    ["20 px from the right edge", [980, 100], { left: 1000 - 150 - 8, top: 100 }],
    ["near the bottom", [100, 790], { left: 100, top: 800 - 120 - 8 }],
    ["top-left corner", [2, 3], { left: 8, top: 8 }],
  ])("%s", (_name, [x, y], expected) => {
    expect(placeMenu(x, y, 150, 120, 1000, 800)).toEqual(expected);
  });

  it("a menu larger than the window still starts 8 px in", () => {
    expect(placeMenu(50, 50, 2000, 2000, 1000, 800)).toEqual({ left: 8, top: 8 });
  });
});

describe("watchSelectionKey", () => {
  it("moves with symbol and market, not with prices", () => {
    const a = watchSelectionKey({ symbol: "OGDC", market: "REG", buy: "1.00" });
    expect(watchSelectionKey({ symbol: "OGDC", market: "REG", buy: "2.00" })).toBe(a);
    expect(watchSelectionKey({ symbol: "OGDC", market: "FUT" })).not.toBe(a);
    expect(watchSelectionKey(null)).toBe("");
  });
});

describe("rows kept between flushes", () => {
  const q = (symbol: string, lastPrice: number): MarketTick => ({ symbol, marketCode: "REG", lastPrice });

  it("formats again only a quote that changed, moved between stripes or changed profile kind", () => {
    const cache = new WatchRowCache();
    const hbl = q("HBL", 98.45);
    const pso = q("PSO", 300);
    const first = cache.rows([hbl, pso, { symbol: "ZZZ", marketCode: "REG", placeholder: true }], false);

    const psoNew = q("PSO", 301);
    const second = cache.rows([hbl, psoNew, { symbol: "ZZZ", marketCode: "REG", placeholder: true }], false);
    expect(second[0]).toBe(first[0]);
    expect(second[2]).toBe(first[2]);
    expect(second[1]).not.toBe(first[1]);
    expect(second[1]!.last).toBe("301.00");

    // Filtering HBL out moves PSO to the first stripe.
    const third = cache.rows([psoNew], false);
    expect(third[0]).not.toBe(second[1]);
    expect(third[0]!.rowClass).toBeUndefined();

    const editable = cache.rows([psoNew], true);
    expect(editable[0]!.actions).toBe("×");
  });
});
