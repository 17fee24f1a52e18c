import { describe, expect, it } from "vitest";

import {
  DEFAULT_PMEX_SYMBOLS,
  contractNames,
  initialTerminal,
  liveContracts,
  terminalReducer,
  type TerminalEvent,
  type TerminalState,
} from "./terminalState";

const run = (events: TerminalEvent[], start: TerminalState = initialTerminal()) => events.reduce(terminalReducer, start);

describe("terminal selection", () => {
  it.each<[string, TerminalEvent[], { active: string; activeChart: number; symbols: string[] }]>([
    [
      "a Market Watch choice replaces the active chart's symbol only",
      [
        { type: "chartActivated", index: 2 },
        { type: "contractSelected", symbol: "SILVER-OC26" },
      ],
      { active: "SILVER-OC26", activeChart: 2, symbols: ["GOLDEURCHF-OC26", "CRUDE10-OC26", "SILVER-OC26", "GOLDUSDJPY-OC26"] },
    ],
    [
      "pressing a chart makes its symbol the active contract",
      [{ type: "chartActivated", index: 3 }],
      { active: "GOLDUSDJPY-OC26", activeChart: 3, symbols: DEFAULT_PMEX_SYMBOLS },
    ],
    [
      "changing another chart makes its symbol active, the active chart stays",
      [{ type: "chartChanged", index: 1, setting: { symbol: "GO10OZ-DE26", timeframe: "H4" } }],
      { active: "GO10OZ-DE26", activeChart: 0, symbols: ["GOLDEURCHF-OC26", "GO10OZ-DE26", "GO10OZ-DE26", "GOLDUSDJPY-OC26"] },
    ],
    [
      "opening the workbench for a contract makes it active, charts untouched",
      [{ type: "workbenchOpened", side: "SELL", symbol: "CRUDE10-OC26" }],
      { active: "CRUDE10-OC26", activeChart: 0, symbols: DEFAULT_PMEX_SYMBOLS },
    ],
  ])("%s", (_name, events, expected) => {
    const state = run(events);
    expect({ active: state.active, activeChart: state.activeChart, symbols: state.charts.map((c) => c.symbol) }).toEqual(expected);
  });

  it("counts workbench openings so each starts afresh, and closing keeps the side", () => {
    const state = run([
      { type: "workbenchOpened", side: "SELL", symbol: "A" },
      { type: "workbenchClosed" },
      { type: "workbenchOpened", side: "BUY", symbol: "B" },
    ]);
    expect(state.workbench).toEqual({ open: true, side: "BUY", opened: 2 });
    expect(run([{ type: "workbenchOpened", side: "SELL", symbol: "A" }, { type: "workbenchClosed" }]).workbench).toEqual({
      open: false,
      side: "SELL",
      opened: 1,
    });
  });
});

describe("terminal answers", () => {
  it("lists live contracts once each, without expired ones, and takes their quotes and volume steps", () => {
    const answer = {
      items: [
        { name: "GOLD-OC26", bid: "2.5", path: "PMEX\\Metals" },
        { symbol: "OIL-OC26", volume_step: 0.5 },
        { name: "GOLD-OC26", ask: 3 },
        { name: "OLD-AU25", bid: 1, path: "PMEX\\Expired\\Metals" },
        { name: "", bid: 1 },
      ],
    };
    const records = liveContracts(answer);
    expect(contractNames(records)).toEqual(["GOLD-OC26", "OIL-OC26"]);
    const state = run([{ type: "contractsListed", records }]);
    expect(state.restQuotes).toEqual({ "GOLD-OC26": { name: "GOLD-OC26", ask: 3 } });
    expect(state.volumeSteps).toEqual({ "OIL-OC26": 0.5 });
    // The watch list changes only once the names are enabled.
    expect(state.watchList).toEqual(DEFAULT_PMEX_SYMBOLS);
    expect(run([{ type: "watchListed", names: ["GOLD-OC26"] }]).listed).toEqual(new Set(["GOLD-OC26"]));
  });

  it("merges tick rows by symbol and leaves the state alone when none has one", () => {
    const start = run([{ type: "quotes", rows: [{ symbol: "A", bid: 1 }], keyedBy: "symbol" }]);
    expect(run([{ type: "quotes", rows: [{ symbol: "", bid: 9 }, { bid: 2 }], keyedBy: "symbol" }], start)).toBe(start);
    expect(run([{ type: "quotes", rows: [{ symbol: "B", ask: 2 }], keyedBy: "symbol" }], start).restQuotes).toEqual({
      A: { symbol: "A", bid: 1 },
      B: { symbol: "B", ask: 2 },
    });
  });

  it("clears the banner when a full refresh starts, and the last failure wins", () => {
    const failed = run([
      { type: "failed", text: "first" },
      { type: "failed", text: "second" },
    ]);
    expect(failed.error).toBe("second");
    const refreshing = run([{ type: "refreshing", on: true }], failed);
    expect(refreshing).toMatchObject({ error: "", refreshing: true });
    expect(
      run(
        [
          { type: "failed", text: "late" },
          { type: "refreshing", on: false },
        ],
        refreshing,
      ),
    ).toMatchObject({
      error: "late",
      refreshing: false,
    });
  });

  it("reads each trading list by the list rule", () => {
    const state = run([
      { type: "list", list: "positions", answer: { positions: [{ ticket: 1 }] } },
      { type: "list", list: "deals", answer: [{ deal: 2 }] },
    ]);
    expect(state.lists).toEqual({ positions: [{ ticket: 1 }], orders: [], historyOrders: [], deals: [{ deal: 2 }] });
  });
});
