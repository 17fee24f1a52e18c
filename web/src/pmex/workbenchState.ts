// The order workbench's state: contract, mode, form, the held check, the outcome lines
// and the tick and depth data of its contract.
import { appendTick } from "./live";
import { initialForm, type HeldCheck, type OrderForm, type OrderMode, type Side } from "./orderForm";
import type { Row } from "./rules";

export const CHECK_PASSED = "Order check passed. Review and place the demo order.";

export interface WorkbenchState {
  symbol: string;
  mode: OrderMode;
  form: OrderForm;
  /** The check that Place sends, held only while the form is unchanged. */
  held: HeldCheck | null;
  busy: boolean;
  error: string;
  notice: string;
  ticks: Row[];
  candles: Row[];
  book: Row[];
  depthError: string;
}

export type WorkbenchEvent =
  | { type: "edited"; change: Partial<OrderForm> }
  | { type: "modeChosen"; mode: OrderMode }
  | { type: "symbolChosen"; symbol: string }
  /** A check, placement or close starts: busy, and the old lines go. */
  | { type: "started"; keepNotice?: boolean }
  | { type: "finished" }
  | { type: "failed"; text: string }
  | { type: "noticeCleared" }
  | { type: "checkHeld"; held: HeldCheck }
  | { type: "checkFailed"; text: string }
  /** An order went out or a position closed: the check is spent. */
  | { type: "done"; notice: string; spendsCheck: boolean }
  | { type: "ticks"; rows: Row[] }
  | { type: "candles"; rows: Row[] }
  | { type: "quote"; previous: Row | undefined; quote: Row | undefined; now: number }
  | { type: "book"; rows: Row[] }
  | { type: "depthFailed"; text: string }
  | { type: "depthReset" };

export function initialWorkbench(symbol: string, side: Side): WorkbenchState {
  return {
    symbol,
    mode: "MARKET",
    form: initialForm(side),
    held: null,
    busy: false,
    error: "",
    notice: "",
    ticks: [],
    candles: [],
    book: [],
    depthError: "",
  };
}

export function workbenchReducer(state: WorkbenchState, event: WorkbenchEvent): WorkbenchState {
  switch (event.type) {
    case "edited":
      return { ...state, form: { ...state.form, ...event.change }, held: null, error: "", notice: "" };
    case "modeChosen":
      return { ...state, mode: event.mode, held: null, error: "", notice: "" };
    case "symbolChosen":
      // Another contract's ticks and book are never shown under this one; the notice stays.
      return { ...state, symbol: event.symbol, held: null, error: "", ticks: [], candles: [], book: [] };
    case "started":
      return { ...state, busy: true, error: "", notice: event.keepNotice ? state.notice : "" };
    case "finished":
      return { ...state, busy: false };
    case "failed":
      return { ...state, error: event.text };
    case "noticeCleared":
      return { ...state, notice: "" };
    case "checkHeld":
      return { ...state, held: event.held, notice: CHECK_PASSED };
    case "checkFailed":
      return { ...state, held: null, error: event.text };
    case "done":
      return { ...state, notice: event.notice, held: event.spendsCheck ? null : state.held };
    case "ticks":
      return { ...state, ticks: event.rows };
    case "candles":
      return { ...state, candles: event.rows };
    case "quote": {
      const ticks = appendTick(state.ticks, event.previous, event.quote, event.now);
      return ticks === state.ticks ? state : { ...state, ticks };
    }
    case "book":
      return { ...state, book: event.rows, depthError: "" };
    case "depthFailed":
      return { ...state, depthError: event.text };
    case "depthReset":
      return { ...state, depthError: "" };
  }
}
