// The PMEX order window: modes, the order form with check-then-place, one-click trading,
// the tick chart and the depth of market of one contract.
import { memo, useReducer, type Dispatch, type Ref } from "react";

import type { PmexGateway } from "../services/pmexGateway";
import { isRecord } from "../services/values";
import { PmexDepthLadder, PmexTickChart } from "./charts";
import { ORDER_MODES, placeLabel, type OrderForm, type Side } from "./orderForm";
import { firstValue, formatFixed, type Row } from "./rules";
import { useWorkbenchFeeds, useWorkbenchOrders, type WorkbenchOrders } from "./useWorkbench";
import { Field, OrderFormFields, VolumeInput } from "./WorkbenchForm";
import { initialWorkbench, workbenchReducer, type WorkbenchEvent, type WorkbenchState } from "./workbenchState";

export interface WorkbenchProps {
  client: PmexGateway;
  symbol: string;
  side?: Side;
  watchList: readonly string[];
  quotes: Readonly<Record<string, Row>>;
  positions: Row[];
  /** Volume steps by symbol, where the gateway states them. */
  volumeSteps?: Readonly<Record<string, number>>;
  onClose: () => void;
  onDone: () => void;
  /** The dialog box itself, for views that lie beneath it. */
  dialogRef?: Ref<HTMLDivElement>;
}

// The book is polled once a second and the ticks move with this contract's quote: neither
// renders for the other contracts' quotes.
const DepthLadder = memo(PmexDepthLadder);
const TickChart = memo(PmexTickChart);

interface PaneProps {
  state: WorkbenchState;
  quote: Row | undefined;
  orders: WorkbenchOrders;
}

// The volume field apart from the prices on the buttons: those move at every flush, and a
// controlled input is written again at every render of its own.
const OneClickVolume = memo(function OneClickVolume({ form, dispatch }: { form: OrderForm; dispatch: Dispatch<WorkbenchEvent> }) {
  return (
    <Field label="Volume">
      <VolumeInput form={form} edit={(change) => dispatch({ type: "edited", change })} />
    </Field>
  );
});

function OneClickPane({ state, quote, orders }: PaneProps) {
  return (
    <div className="pmex-one-click">
      <h3>One Click Trading</h3>
      <p>Market execution using the newest PMEX quote. The server still checks the request before sending it to MT5.</p>
      <OneClickVolume form={state.form} dispatch={orders.edit} />
      <div className="pmex-one-click-buttons">
        <button type="button" className="pmex-sell" disabled={state.busy} onClick={() => orders.place("SELL", true)}>
          SELL {formatFixed(quote?.bid, 4)}
        </button>
        <button type="button" className="pmex-buy" disabled={state.busy} onClick={() => orders.place("BUY", true)}>
          BUY {formatFixed(quote?.ask, 4)}
        </button>
      </div>
    </div>
  );
}

function MainPane({ state, quote, orders, watchList }: PaneProps & { watchList: readonly string[] }) {
  if (state.mode === "ONE_CLICK") return <OneClickPane state={state} quote={quote} orders={orders} />;
  if (state.mode === "DEPTH") {
    return (
      <div>
        <h3>Depth of Market</h3>
        <DepthLadder rows={state.book} error={state.depthError} />
      </div>
    );
  }
  return (
    <div className="pmex-form-pane">
      <OrderFormFields symbol={state.symbol} mode={state.mode} form={state.form} watchList={watchList} dispatch={orders.edit} />
      <TickChart ticks={state.ticks} candles={state.candles} symbol={state.symbol} />
    </div>
  );
}

function OutcomeLines({ state }: { state: WorkbenchState }) {
  const { held } = state;
  const preflight = isRecord(held?.answer) && isRecord(held.answer.preflight) ? held.answer.preflight : {};
  const heldAnswer = isRecord(held?.answer) ? held.answer : {};
  return (
    <>
      {state.error && (
        <div className="pmex-error" role="alert">
          {state.error}
        </div>
      )}
      {state.notice && <div className="pmex-notice">{state.notice}</div>}
      {held && (
        <div className="pmex-margin">
          Margin required {formatFixed(firstValue(preflight, ["margin_required", "margin"]) ?? heldAnswer.margin)} · Free margin{" "}
          {formatFixed(preflight.margin_free)}
        </div>
      )}
    </>
  );
}

function BottomBar({ state, quote, orders, onRefreshTicks }: PaneProps & { onRefreshTicks: () => void }) {
  const { form, mode, busy } = state;
  return (
    <div className="pmex-bottom-bar">
      <span className="pmex-big-quote">
        {formatFixed(quote?.bid, 4)} / {formatFixed(quote?.ask, 4)}
      </span>
      <button type="button" onClick={onRefreshTicks}>
        Refresh ticks
      </button>
      <button type="button" disabled={busy} onClick={orders.check}>
        {busy ? "Working…" : "Check order"}
      </button>
      <button
        type="button"
        className={form.side === "SELL" ? "pmex-sell" : "pmex-buy"}
        disabled={busy || !state.held}
        onClick={() => orders.place(form.side, false)}
      >
        {placeLabel(mode, form.side)}
      </button>
    </div>
  );
}

function RightColumn({ state, orders, hasPosition }: Omit<PaneProps, "quote"> & { hasPosition: boolean }) {
  return (
    <aside className="pmex-right">
      <TickChart ticks={state.ticks} candles={state.candles} symbol={state.symbol} />
      <DepthLadder rows={state.book} error={state.depthError} />
      <div className="pmex-right-buttons">
        <button type="button" className="pmex-sell" disabled={state.busy} onClick={() => orders.place("SELL", true)}>
          Sell
        </button>
        <button type="button" disabled={state.busy || !hasPosition} onClick={orders.closePosition}>
          Close
        </button>
        <button type="button" className="pmex-buy" disabled={state.busy} onClick={() => orders.place("BUY", true)}>
          Buy
        </button>
      </div>
    </aside>
  );
}

export function PmexOrderWorkbench(props: WorkbenchProps) {
  const { client } = props;
  const [state, dispatch] = useReducer(workbenchReducer, null, () => initialWorkbench(props.symbol, props.side ?? "BUY"));
  const { symbol, mode } = state;
  const quote = props.quotes[symbol];
  const position = props.positions.find((p) => p.symbol === symbol);
  const feeds = useWorkbenchFeeds(client, symbol, quote, dispatch);
  const orders = useWorkbenchOrders({ client, state, dispatch, position, volumeSteps: props.volumeSteps, onDone: props.onDone });

  return (
    <div className="pmex-workbench-backdrop">
      <div className="pmex-workbench" role="dialog" aria-label={`Order for ${symbol}`} ref={props.dialogRef}>
        <header className="pmex-workbench-title">
          <span>Order: {symbol}</span>
          <button type="button" aria-label="Close order window" onClick={props.onClose}>
            ×
          </button>
        </header>
        <div className="pmex-workbench-body">
          <nav className="pmex-modes">
            {ORDER_MODES.map((m) => (
              <button
                key={m.key}
                type="button"
                className={m.key === mode ? "is-active" : undefined}
                onClick={() => orders.edit({ type: "modeChosen", mode: m.key })}
              >
                <span>{m.icon}</span> {m.label}
              </button>
            ))}
          </nav>
          <div className="pmex-main">
            <MainPane state={state} quote={quote} orders={orders} watchList={props.watchList} />
            <OutcomeLines state={state} />
            {mode !== "ONE_CLICK" && mode !== "DEPTH" && (
              <BottomBar state={state} quote={quote} orders={orders} onRefreshTicks={() => void feeds.refreshTicks()} />
            )}
          </div>
          <RightColumn state={state} orders={orders} hasPosition={position !== undefined} />
        </div>
      </div>
    </div>
  );
}
