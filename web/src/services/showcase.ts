// Figures and log lines for the views that no server feeds: the ticker's market summary,
// the Trade Log, the Activity Log, the Message Window and the Outstanding Log's fixed
// orders. A design session shows its demo lines; a real session has none to show, so
// its views say they are empty instead of presenting made-up fills as the user's own.

/** Each figure as shown, or null when the session has none ("—"). */
export interface MarketSummary {
  value: string | null;
  change: string | null;
  dayHigh: string | null;
  dayLow: string | null;
  volume: string | null;
  advances: string | null;
  declines: string | null;
  unchanged: string | null;
}

export interface TradeLogEntry {
  time: string;
  symbol: string;
  side: string;
  qty: string;
  price: string;
  status: string;
}

export interface ActivityEntry {
  time: string;
  event: string;
  detail: string;
}

export type MessageTone = "ok" | "warn" | "info";

export interface MessageLine {
  time: string;
  text: string;
  tone: MessageTone;
}

export interface OutstandingEntry {
  order: string;
  symbol: string;
  side: string;
  qty: string;
  price: string;
  filled: string;
  status: string;
}

export interface Showcase {
  marketSummary: MarketSummary;
  trades: readonly TradeLogEntry[];
  activity: readonly ActivityEntry[];
  messages: readonly MessageLine[];
  /** Orders shown in place of the engine's; null when the engine's orders are shown. */
  outstanding: readonly OutstandingEntry[] | null;
  /** The account the account panels offer and send when the OMS lists none. */
  standInAccount: string | null;
}

export const NO_SHOWCASE: Showcase = Object.freeze({
  marketSummary: Object.freeze({
    value: null,
    change: null,
    dayHigh: null,
    dayLow: null,
    volume: null,
    advances: null,
    declines: null,
    unchanged: null,
  }),
  trades: Object.freeze([]),
  activity: Object.freeze([]),
  messages: Object.freeze([]),
  outstanding: null,
  standInAccount: null,
});
