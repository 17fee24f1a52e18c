// The PMEX terminal's screen state and how each answer and click changes it.
import type { ChartSetting } from "./charts";
import { volumeStepOf, type Side } from "./orderForm";
import type { TableTab } from "./panels";
import { finiteNumber } from "../services/values";
import { listOf, symbolName, type Row } from "./rules";

export const DEFAULT_PMEX_SYMBOLS = ["GOLDEURCHF-OC26", "CRUDE10-OC26", "GO10OZ-DE26", "GOLDUSDJPY-OC26"];
export const DEFAULT_PMEX_CHARTS: ChartSetting[] = [
  { symbol: "GOLDEURCHF-OC26", timeframe: "M1" },
  { symbol: "CRUDE10-OC26", timeframe: "M5" },
  { symbol: "GO10OZ-DE26", timeframe: "M15" },
  { symbol: "GOLDUSDJPY-OC26", timeframe: "H1" },
];

export type TradingList = "positions" | "orders" | "historyOrders" | "deals";

export interface TerminalState {
  dashboard: unknown;
  watchList: string[];
  /** The gateway's own contract list, once it has sent one. */
  listed: ReadonlySet<string> | null;
  restQuotes: Record<string, Row>;
  volumeSteps: Record<string, number>;
  charts: ChartSetting[];
  activeChart: number;
  active: string;
  lists: Record<TradingList, Row[]>;
  tab: TableTab;
  search: string;
  /** `opened` counts openings, so each opening starts a fresh workbench. */
  workbench: { open: boolean; side: Side; opened: number };
  error: string;
  refreshing: boolean;
}

export type TerminalEvent =
  | { type: "dashboard"; answer: unknown }
  /** A symbols answer: its records without expired contracts. */
  | { type: "contractsListed"; records: Row[] }
  | { type: "watchListed"; names: string[] }
  /** Quote rows keyed by their name (symbol records) or their `symbol` (tick answers). */
  | { type: "quotes"; rows: Row[]; keyedBy: "name" | "symbol" }
  | { type: "list"; list: TradingList; answer: unknown }
  | { type: "failed"; text: string }
  | { type: "dismissed" }
  | { type: "refreshing"; on: boolean }
  | { type: "contractSelected"; symbol: string }
  | { type: "chartActivated"; index: number }
  | { type: "chartChanged"; index: number; setting: ChartSetting }
  | { type: "tab"; tab: TableTab }
  | { type: "search"; text: string }
  | { type: "searchTrimmed" }
  | { type: "workbenchOpened"; side: Side; symbol: string }
  | { type: "workbenchClosed" };

export function initialTerminal(): TerminalState {
  return {
    dashboard: null,
    watchList: DEFAULT_PMEX_SYMBOLS,
    listed: null,
    restQuotes: {},
    volumeSteps: {},
    charts: DEFAULT_PMEX_CHARTS,
    activeChart: 0,
    active: DEFAULT_PMEX_SYMBOLS[0]!,
    lists: { positions: [], orders: [], historyOrders: [], deals: [] },
    tab: "positions",
    search: "",
    workbench: { open: false, side: "BUY", opened: 0 },
    error: "",
    refreshing: false,
  };
}

/** Symbol records that are not expired contracts. */
export function liveContracts(answer: unknown): Row[] {
  return listOf(answer).filter((r) => !String(r.path ?? "").includes("Expired"));
}

/** The contract names of the records, each once, in order. */
export function contractNames(records: readonly Row[]): string[] {
  return [...new Set(records.map(symbolName).filter((n) => n !== ""))];
}

/** The quotes with the rows merged in; the same object when no row had a key. */
export function mergeQuotes(prev: Record<string, Row>, rows: readonly Row[], key: (r: Row) => string): Record<string, Row> {
  let next = prev;
  for (const r of rows) {
    const name = key(r);
    if (!name) continue;
    if (next === prev) next = { ...prev };
    next[name] = r;
  }
  return next;
}

/** The volume step of each contract whose record states one. */
function volumeStepsOf(records: readonly Row[]): Record<string, number> {
  const steps: Record<string, number> = {};
  for (const r of records) {
    const step = volumeStepOf(r);
    if (step !== null && symbolName(r)) steps[symbolName(r)] = step;
  }
  return steps;
}

const symbolKey = (r: Row) => String(r.symbol ?? "");
const priced = (r: Row) => Boolean(symbolName(r)) && (finiteNumber(r.bid) !== undefined || finiteNumber(r.ask) !== undefined);

const replaceAt = (charts: ChartSetting[], index: number, change: (c: ChartSetting) => ChartSetting) =>
  charts.map((c, i) => (i === index ? change(c) : c));

export function terminalReducer(state: TerminalState, event: TerminalEvent): TerminalState {
  switch (event.type) {
    case "dashboard":
      return { ...state, dashboard: event.answer };
    case "contractsListed":
      return {
        ...state,
        volumeSteps: volumeStepsOf(event.records),
        restQuotes: mergeQuotes(state.restQuotes, event.records.filter(priced), symbolName),
      };
    case "watchListed":
      return { ...state, watchList: event.names, listed: new Set(event.names) };
    case "quotes": {
      const restQuotes = mergeQuotes(state.restQuotes, event.rows, event.keyedBy === "name" ? symbolName : symbolKey);
      return restQuotes === state.restQuotes ? state : { ...state, restQuotes };
    }
    case "list":
      return { ...state, lists: { ...state.lists, [event.list]: listOf(event.answer) } };
    case "failed":
      return { ...state, error: event.text };
    case "dismissed":
      return { ...state, error: "" };
    case "refreshing":
      // A full refresh starts with a clear banner.
      return event.on ? { ...state, refreshing: true, error: "" } : { ...state, refreshing: false };
    case "contractSelected":
      return {
        ...state,
        active: event.symbol,
        charts: replaceAt(state.charts, state.activeChart, (c) => ({ ...c, symbol: event.symbol })),
      };
    case "chartActivated": {
      const chart = state.charts[event.index];
      return chart ? { ...state, activeChart: event.index, active: chart.symbol } : state;
    }
    case "chartChanged":
      return { ...state, charts: replaceAt(state.charts, event.index, () => event.setting), active: event.setting.symbol };
    case "tab":
      return { ...state, tab: event.tab };
    case "search":
      return { ...state, search: event.text };
    case "searchTrimmed":
      return { ...state, search: state.search.trim() };
    case "workbenchOpened":
      return { ...state, active: event.symbol, workbench: { open: true, side: event.side, opened: state.workbench.opened + 1 } };
    case "workbenchClosed":
      return { ...state, workbench: { ...state.workbench, open: false } };
  }
}
