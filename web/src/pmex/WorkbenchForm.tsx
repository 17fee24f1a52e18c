// The workbench's order form: every field of an order, each change an edit of the form.
import { memo, type Dispatch, type ReactNode } from "react";

import { isPendingMode, type OrderForm, type OrderMode } from "./orderForm";
import type { WorkbenchEvent } from "./workbenchState";

export function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="pmex-field">
      <span>{label}</span>
      {children}
    </label>
  );
}

type Edit = (change: Partial<OrderForm>) => void;

export function VolumeInput({ form, edit }: { form: OrderForm; edit: Edit }) {
  return (
    <input
      type="number"
      min={0.01}
      step={0.01}
      value={form.volume}
      aria-label="Volume"
      onChange={(e) => edit({ volume: e.target.value })}
    />
  );
}

function Direction({ form, edit }: { form: OrderForm; edit: Edit }) {
  return (
    <div className="pmex-direction">
      {(["SELL", "BUY"] as const).map((s) => (
        <button key={s} type="button" className={form.side === s ? "is-active" : undefined} onClick={() => edit({ side: s })}>
          {s === "SELL" ? "Sell" : "Buy"}
        </button>
      ))}
    </div>
  );
}

function PriceFields({ mode, form, edit }: { mode: OrderMode; form: OrderForm; edit: Edit }) {
  return (
    <>
      {isPendingMode(mode) && (
        <Field label="Price">
          <input type="number" aria-label="Price" value={form.price} onChange={(e) => edit({ price: e.target.value })} />
        </Field>
      )}
      {mode === "STOP_LIMIT" && (
        <Field label="Stop Limit price">
          <input type="number" aria-label="Stop Limit price" value={form.stopLimit} onChange={(e) => edit({ stopLimit: e.target.value })} />
        </Field>
      )}
      <Field label="Stop Loss">
        <input type="number" placeholder="0.000" aria-label="Stop Loss" value={form.sl} onChange={(e) => edit({ sl: e.target.value })} />
      </Field>
      <Field label="Take Profit">
        <input type="number" placeholder="0.000" aria-label="Take Profit" value={form.tp} onChange={(e) => edit({ tp: e.target.value })} />
      </Field>
    </>
  );
}

function ExpiryFields({ form, edit }: { form: OrderForm; edit: Edit }) {
  return (
    <>
      <Field label="Expiration">
        <select value={form.timePolicy} aria-label="Expiration" onChange={(e) => edit({ timePolicy: e.target.value })}>
          <option value="GTC">GTC</option>
          <option value="DAY">Day</option>
        </select>
      </Field>
      <Field label="Expiration date">
        <input
          disabled
          value="Available after API upgrade"
          title="Specified expiry time is not exposed by the current PMEX order API"
          readOnly
        />
      </Field>
    </>
  );
}

export interface OrderFormFieldsProps {
  symbol: string;
  mode: OrderMode;
  form: OrderForm;
  watchList: readonly string[];
  dispatch: Dispatch<WorkbenchEvent>;
}

// The form moves with its own edits, not with the quotes the window shows.
export const OrderFormFields = memo(function OrderFormFields({ symbol, mode, form, watchList, dispatch }: OrderFormFieldsProps) {
  const edit: Edit = (change) => dispatch({ type: "edited", change });
  return (
    <form className="pmex-form" onSubmit={(e) => e.preventDefault()}>
      <Field label="Symbol">
        <select value={symbol} aria-label="Symbol" onChange={(e) => dispatch({ type: "symbolChosen", symbol: e.target.value })}>
          {[...new Set([...watchList, symbol])].map((s) => (
            <option key={s}>{s}</option>
          ))}
        </select>
      </Field>
      <Field label="Volume">
        <VolumeInput form={form} edit={edit} />
      </Field>
      <Field label="Direction">
        <Direction form={form} edit={edit} />
      </Field>
      <Field label="Fill policy">
        <select value={form.fill} aria-label="Fill policy" onChange={(e) => edit({ fill: e.target.value })}>
          <option value="RETURN">Return</option>
          <option value="FOK">Fill or Kill</option>
          <option value="IOC">Immediate or Cancel</option>
        </select>
      </Field>
      <PriceFields mode={mode} form={form} edit={edit} />
      <ExpiryFields form={form} edit={edit} />
      <Field label="Comment">
        <input
          maxLength={31}
          placeholder="Quill Moor PMEX"
          aria-label="Comment"
          value={form.comment}
          onChange={(e) => edit({ comment: e.target.value })}
        />
      </Field>
      <Field label="Deviation">
        <input type="number" min={0} aria-label="Deviation" value={form.deviation} onChange={(e) => edit({ deviation: e.target.value })} />
      </Field>
    </form>
  );
});
