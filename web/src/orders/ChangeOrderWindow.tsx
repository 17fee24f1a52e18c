// Change Order: a new price and volume for an open order.
import { useCallback, useEffect, useId, useState } from "react";

import { useOrderActionRequest, useWatchMarket, useWatchSymbol } from "../app/selectors";
import { useAppStore, useAppFields } from "../app/store";
import { routeOrderAction, useServices } from "../services";
import { present } from "../services/values";
import { OrderFooter, type OrderResult } from "./OrderFlash";
import { OrderWindowFrame, closeOrderWindow, type OrderWindowVariant } from "./OrderWindowFrame";
import { TradingPinField } from "./TradingPinField";
import { checkChange, type ChangeForm } from "./orderChecks";
import { useOutstandingOrders, type OutstandingOption } from "./outstanding";
import { marketChoices, routingLabel } from "./routingLabel";
import { useOrderAccount } from "./useOrderAccount";
import { priceText, type SideKey } from "./watchSelection";

export type { ChangeForm };

function asSide(value: unknown, current: SideKey): SideKey {
  const s = String(value ?? "").toUpperCase();
  return s === "BUY" || s === "SELL" || s === "SHORT" ? s : current;
}

/** The form after choosing an option: its number, and its fields where the order has them. */
export function chooseOutstanding(form: ChangeForm, option: OutstandingOption | undefined, value: string): ChangeForm {
  if (!option) return { ...form, orderNo: value };
  const o = option.order;
  const volume = present(o.volume) ? o.volume : o.qty;
  const market = present(o.marketCode) ? o.marketCode : o.market;
  return {
    ...form,
    orderNo: value,
    symbol: present(o.symbol) ? String(o.symbol).toUpperCase() : form.symbol,
    side: present(o.side) ? asSide(o.side, form.side) : form.side,
    // Blotter rows show a missing price as "—"; a number field takes plain digits.
    price: priceText(o.price),
    volume: present(volume) ? String(volume) : form.volume,
    market: present(market) ? String(market) : form.market,
  };
}

export function outstandingCountText(loading: boolean, count: number): string {
  return loading ? "Loading outstanding…" : `${count} open order(s)`;
}

export function ChangeOrderWindow({ variant = "float" }: { variant?: OrderWindowVariant }) {
  const { marketCode, liveEnabled } = useAppFields("marketCode", "liveEnabled");
  const orderActionModal = useOrderActionRequest();
  const symbol = useWatchSymbol();
  const selMarket = useWatchMarket();
  const { patch } = useAppStore();
  const services = useServices();
  const fresh = useCallback(
    (): ChangeForm => ({
      orderNo: "",
      symbol,
      side: "BUY",
      price: "",
      volume: "",
      market: selMarket || marketCode || "REG",
      pin: "",
    }),
    [symbol, selMarket, marketCode],
  );

  const [form, setForm] = useState<ChangeForm>(fresh);
  const [result, setResult] = useState<OrderResult>(null);
  const { accountCode, clientCode } = useOrderAccount(true);
  const { options, loading } = useOutstandingOrders(true, clientCode ?? accountCode);
  const ids = useId();
  const field = (name: string) => `${ids}-${name}`;
  const set = (changes: Partial<ChangeForm>) => setForm((f) => ({ ...f, ...changes }));

  // A new opening, or a different symbol or market, starts afresh; a price update of the
  // same symbol keeps what was typed.
  useEffect(() => {
    setForm(fresh());
    setResult(null);
  }, [fresh, orderActionModal]);

  const close = () => closeOrderWindow(patch, "change-order", variant);

  const submit = async () => {
    const checked = checkChange({ ...form, accountCode, clientCode, needsPin: services.traits.needsTradingPin });
    if ("error" in checked) {
      setResult({ ok: false, text: checked.error });
      return;
    }
    setResult(null);
    const answer = await routeOrderAction(services, checked.action, checked.options);
    setResult(
      answer.ok
        ? { ok: true, text: `Change order submitted for #${form.orderNo.trim()}.` }
        : { ok: false, text: answer.error || "Change order failed." },
    );
  };

  const chosen = options.some((o) => o.value === form.orderNo) ? form.orderNo : "";

  return (
    <OrderWindowFrame title="Change Order" onClose={close} variant={variant}>
      <div className="order-window-meta">
        <span>{outstandingCountText(loading, options.length)}</span>
        <span>{routingLabel(services.traits.routingLabel, liveEnabled)}</span>
      </div>
      <div className="order-form">
        <div className="order-field order-field-wide">
          <label htmlFor={field("pick")}>Outstanding order</label>
          <select
            id={field("pick")}
            value={chosen}
            onChange={(e) => {
              const value = e.target.value;
              setForm((f) =>
                chooseOutstanding(
                  f,
                  options.find((o) => o.value === value && value !== ""),
                  value,
                ),
              );
            }}
          >
            <option value="">Select or type below…</option>
            {options.map((o, i) => (
              <option key={`${o.value}-${i}`} value={o.value}>
                {o.label}
              </option>
            ))}
          </select>
        </div>
        <div className="order-field">
          <label htmlFor={field("no")}>Order #</label>
          <input
            id={field("no")}
            placeholder="Exchange order number"
            value={form.orderNo}
            onChange={(e) => set({ orderNo: e.target.value })}
          />
        </div>
        <div className="order-field">
          <label htmlFor={field("symbol")}>Symbol</label>
          <input id={field("symbol")} value={form.symbol} onChange={(e) => set({ symbol: e.target.value.toUpperCase() })} />
        </div>
        <div className="order-field">
          <label htmlFor={field("side")}>Side</label>
          <select id={field("side")} value={form.side} onChange={(e) => set({ side: asSide(e.target.value, form.side) })}>
            <option value="BUY">Buy</option>
            <option value="SELL">Sell</option>
            <option value="SHORT">Short</option>
          </select>
        </div>
        <div className="order-field">
          <label htmlFor={field("price")}>New price</label>
          <input
            id={field("price")}
            type="number"
            min={0}
            step={0.01}
            value={form.price}
            onChange={(e) => set({ price: e.target.value })}
          />
        </div>
        <div className="order-field">
          <label htmlFor={field("volume")}>New volume</label>
          <input
            id={field("volume")}
            type="number"
            min={1}
            step={1}
            value={form.volume}
            onChange={(e) => set({ volume: e.target.value })}
          />
        </div>
        <div className="order-field">
          <label htmlFor={field("market")}>Market</label>
          <select id={field("market")} value={form.market} onChange={(e) => set({ market: e.target.value })}>
            {marketChoices(form.market).map((m) => (
              <option key={m} value={m}>
                {m}
              </option>
            ))}
          </select>
        </div>
        <TradingPinField value={form.pin} onChange={(pin) => set({ pin })} />
      </div>
      <OrderFooter result={result} onSubmit={submit} submitText="Submit change" onClose={close} closeText="Close" />
    </OrderWindowFrame>
  );
}
