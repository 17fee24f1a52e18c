// Cancel Order: cancels one or more open orders.
import { useEffect, useId, useState } from "react";

import { useOrderActionRequest } from "../app/selectors";
import { useAppStore, useAppFields } from "../app/store";
import { routeOrderAction, useServices } from "../services";
import { OrderFooter, type OrderResult } from "./OrderFlash";
import { OrderWindowFrame, closeOrderWindow, type OrderWindowVariant } from "./OrderWindowFrame";
import { TradingPinField } from "./TradingPinField";
import { outstandingCountText } from "./ChangeOrderWindow";
import { checkCancel } from "./orderChecks";
import { useOutstandingOrders } from "./outstanding";
import { routingLabel } from "./routingLabel";
import { useOrderAccount } from "./useOrderAccount";

export function CancelOrderWindow({ variant = "float" }: { variant?: OrderWindowVariant }) {
  const { liveEnabled } = useAppFields("liveEnabled");
  const orderActionModal = useOrderActionRequest();
  const { patch } = useAppStore();
  const services = useServices();
  const [ticked, setTicked] = useState<string[]>([]);
  const [typed, setTyped] = useState("");
  const [pin, setPin] = useState("");
  const [result, setResult] = useState<OrderResult>(null);
  const { accountCode, clientCode } = useOrderAccount(true);
  const { options, loading } = useOutstandingOrders(true, clientCode ?? accountCode);
  const ids = useId();

  // Each opening starts empty, also when the window was already showing.
  useEffect(() => {
    setTicked([]);
    setTyped("");
    setPin("");
    setResult(null);
  }, [orderActionModal]);

  const toggle = (value: string, on: boolean) =>
    setTicked((all) => (on ? (all.includes(value) ? all : [...all, value]) : all.filter((v) => v !== value)));

  const close = () => closeOrderWindow(patch, "cancel-order", variant);

  const submit = async () => {
    const checked = checkCancel({ ticked, typed, pin, accountCode, clientCode, needsPin: services.traits.needsTradingPin });
    if ("error" in checked) {
      setResult({ ok: false, text: checked.error });
      return;
    }
    setResult(null);
    const count = checked.action.orderNos?.length ?? 0;
    const answer = await routeOrderAction(services, checked.action, checked.options);
    setResult(
      answer.ok ? { ok: true, text: `Cancel submitted for ${count} order(s).` } : { ok: false, text: answer.error || "Cancel failed." },
    );
  };

  return (
    <OrderWindowFrame title="Cancel Order" onClose={close} wide variant={variant}>
      <div className="order-window-meta">
        <span>{outstandingCountText(loading, options.length)}</span>
        <span>{routingLabel(services.traits.routingLabel, liveEnabled)}</span>
      </div>
      {options.length > 0 && (
        <fieldset className="cancel-list">
          <legend>Select orders to cancel</legend>
          {options.map((o, i) => (
            <label key={`${o.value}-${i}`} className="cancel-row">
              <input
                type="checkbox"
                checked={o.value !== "" && ticked.includes(o.value)}
                disabled={o.value === ""}
                onChange={(e) => toggle(o.value, e.target.checked)}
              />
              {o.label}
            </label>
          ))}
        </fieldset>
      )}
      <div className="order-form">
        <div className="order-field order-field-wide">
          <label htmlFor={`${ids}-numbers`}>Order number(s)</label>
          <input
            id={`${ids}-numbers`}
            placeholder="e.g. EX-DEMO-001 or comma-separated list"
            value={typed}
            onChange={(e) => setTyped(e.target.value)}
          />
        </div>
        <TradingPinField value={pin} onChange={setPin} />
      </div>
      <OrderFooter result={result} onSubmit={submit} submitText="Cancel selected" onClose={close} closeText="Close" />
    </OrderWindowFrame>
  );
}
