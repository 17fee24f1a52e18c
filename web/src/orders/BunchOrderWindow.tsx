// Bunch Order: several new orders sent at once.
import { useEffect, useState } from "react";

import { useOrderActionRequest, useWatchMarket, useWatchSymbol } from "../app/selectors";
import { useAppStore, useAppFields } from "../app/store";
import { routeOrderAction, useServices } from "../services";
import { OrderFooter, type OrderResult } from "./OrderFlash";
import { OrderWindowFrame, closeOrderWindow, type OrderWindowVariant } from "./OrderWindowFrame";
import { TradingPinField } from "./TradingPinField";
import { checkBunch, newLeg, type BunchLeg } from "./orderChecks";
import { marketChoices, routingLabel } from "./routingLabel";
import { useOrderAccount } from "./useOrderAccount";
import { selectionSymbol, suggestedPrice, type SideKey, type WatchSelection } from "./watchSelection";

/** Two legs for the selected symbol (a buy and a sell at their prices), else two empty ones. */
export function startingLegs(selection: WatchSelection | null): BunchLeg[] {
  const symbol = selectionSymbol(selection);
  if (symbol === "") return [newLeg(), newLeg()];
  return [
    newLeg({ symbol, side: "BUY", price: suggestedPrice(selection, "BUY") }),
    newLeg({ symbol, side: "SELL", price: suggestedPrice(selection, "SELL") }),
  ];
}

export function BunchOrderWindow({ variant = "float" }: { variant?: OrderWindowVariant }) {
  const { marketCode, liveEnabled } = useAppFields("marketCode", "liveEnabled");
  const orderActionModal = useOrderActionRequest();
  // The symbol and market alone: the legs take the prices once, when they are built.
  const symbol = useWatchSymbol();
  const selMarket = useWatchMarket();
  const { patch, stateRef } = useAppStore();
  const services = useServices();

  const [legs, setLegs] = useState<BunchLeg[]>(() => startingLegs(stateRef.current.watchSelection));
  const [market, setMarket] = useState(selMarket || marketCode || "REG");
  const [pin, setPin] = useState("");
  const [result, setResult] = useState<OrderResult>(null);
  const { accountCode, clientCode } = useOrderAccount(true);

  // A new opening, or a different symbol or market, rebuilds the legs; price updates of
  // the same symbol replace the selection record too and must not wipe what was typed.
  useEffect(() => {
    setLegs(startingLegs(stateRef.current.watchSelection));
    setMarket(selMarket || marketCode || "REG");
    setPin("");
    setResult(null);
  }, [symbol, selMarket, marketCode, orderActionModal, stateRef]);

  const setLeg = (id: string, changes: Partial<BunchLeg>) =>
    setLegs((all) => all.map((leg) => (leg.id === id ? { ...leg, ...changes } : leg)));
  const removeLeg = (id: string) => setLegs((all) => (all.length <= 1 ? all : all.filter((leg) => leg.id !== id)));

  const close = () => closeOrderWindow(patch, "bunch-order", variant);

  const submit = async () => {
    const checked = checkBunch({ legs, market, pin, accountCode, clientCode, needsPin: services.traits.needsTradingPin });
    if ("error" in checked) {
      setResult({ ok: false, text: checked.error });
      return;
    }
    setResult(null);
    const answer = await routeOrderAction(services, checked.action, checked.options);
    setResult(
      answer.ok
        ? { ok: true, text: `Bunch order submitted (${legs.length} legs).` }
        : { ok: false, text: answer.error || "Bunch order failed." },
    );
  };

  return (
    <OrderWindowFrame title="Bunch Order" onClose={close} wide variant={variant}>
      <div className="order-window-meta">
        <label className="order-inline">
          Market
          <select value={market} onChange={(e) => setMarket(e.target.value)}>
            {marketChoices(market).map((m) => (
              <option key={m} value={m}>
                {m}
              </option>
            ))}
          </select>
        </label>
        <span>{routingLabel(services.traits.routingLabel, liveEnabled)}</span>
      </div>
      <div className="bunch-legs">
        <table>
          <thead>
            <tr>
              <th>Symbol</th>
              <th>Side</th>
              <th>Type</th>
              <th>Price</th>
              <th>Volume</th>
              <th aria-label="Remove" />
            </tr>
          </thead>
          <tbody>
            {legs.map((leg, i) => (
              <tr key={leg.id}>
                <td>
                  <input
                    aria-label={`Row ${i + 1} symbol`}
                    placeholder="OGDC"
                    value={leg.symbol}
                    onChange={(e) => setLeg(leg.id, { symbol: e.target.value.toUpperCase() })}
                  />
                </td>
                <td>
                  <select
                    aria-label={`Row ${i + 1} side`}
                    value={leg.side}
                    onChange={(e) => setLeg(leg.id, { side: e.target.value as SideKey })}
                  >
                    <option value="BUY">Buy</option>
                    <option value="SELL">Sell</option>
                    <option value="SHORT">Short</option>
                  </select>
                </td>
                <td>
                  <select
                    aria-label={`Row ${i + 1} type`}
                    value={leg.orderClass}
                    onChange={(e) => setLeg(leg.id, { orderClass: e.target.value === "MARKET" ? "MARKET" : "LIMIT" })}
                  >
                    <option value="LIMIT">Limit</option>
                    <option value="MARKET">Market</option>
                  </select>
                </td>
                <td>
                  <input
                    aria-label={`Row ${i + 1} price`}
                    type="number"
                    min={0}
                    step={0.01}
                    value={leg.price}
                    disabled={leg.orderClass === "MARKET"}
                    onChange={(e) => setLeg(leg.id, { price: e.target.value })}
                  />
                </td>
                <td>
                  <input
                    aria-label={`Row ${i + 1} volume`}
                    type="number"
                    min={1}
                    step={1}
                    value={leg.volume}
                    onChange={(e) => setLeg(leg.id, { volume: e.target.value })}
                  />
                </td>
                <td>
                  <button type="button" className="order-leg-remove" aria-label={`Remove row ${i + 1}`} onClick={() => removeLeg(leg.id)}>
                    ×
                  </button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
      <button type="button" className="order-btn order-add-leg" onClick={() => setLegs((all) => [...all, newLeg()])}>
        + Add leg
      </button>
      <div className="order-form">
        <TradingPinField value={pin} onChange={setPin} />
      </div>
      <OrderFooter result={result} onSubmit={submit} submitText="Submit bunch" onClose={close} closeText="Close" />
    </OrderWindowFrame>
  );
}
