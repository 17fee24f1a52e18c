// The Order Ticket: one order for one symbol and side.
import { useEffect, useId, useRef, useState } from "react";

import { useOrderTicketRequest } from "../app/selectors";
import { useAppFields, useAppStore } from "../app/store";
import { routeOrderAction, useServices } from "../services";
import { OrderFooter, type OrderResult } from "./OrderFlash";
import { OrderWindowFrame, closeOrderWindow, type OrderWindowVariant } from "./OrderWindowFrame";
import { checkTicket, ticketResultText, type TicketInput } from "./orderChecks";
import { useOrderAccount } from "./useOrderAccount";
import { ticketTitle, type OrderTicketRequest } from "./useOrderTicket";

export const WAITING_NOTICE = "Submit disabled — waiting for trading-status tradable";

interface TicketForm {
  orderClass: "LIMIT" | "MARKET";
  price: string;
  volume: string;
  timeInForce: string;
  pin: string;
}

const freshForm = (ticket: OrderTicketRequest | null): TicketForm => ({
  orderClass: "LIMIT",
  price: ticket?.suggestPrice ?? "",
  volume: "",
  timeInForce: "DAY",
  pin: "",
});

export function OrderTicketWindow({ variant = "float" }: { variant?: OrderWindowVariant }) {
  const { tradable, liveEnabled, engineStatus, selectedAccountCode, user, marketCode } = useAppFields(
    "tradable",
    "liveEnabled",
    "engineStatus",
    "selectedAccountCode",
    "user",
    "marketCode",
  );
  const orderTicket = useOrderTicketRequest();
  const { patch } = useAppStore();
  const services = useServices();
  const { traits, fixedEngineAccount } = services;
  const ticket = orderTicket;
  const allowed = traits.ordersAlwaysAllowed || tradable || liveEnabled;
  const notice = engineStatus?.trading?.text || (allowed ? "" : WAITING_NOTICE);
  const needsPin = traits.needsTradingPin;

  const [form, setForm] = useState<TicketForm>(() => freshForm(ticket));
  const [result, setResult] = useState<OrderResult>(null);
  // An account fixed by the mode needs no lookup.
  const loaded = useOrderAccount(ticket !== null && fixedEngineAccount === null);
  const volumeRef = useRef<HTMLInputElement>(null);
  const ids = useId();

  // A new ticket, account, user or mode starts the form afresh.
  useEffect(() => {
    setForm(freshForm(orderTicket));
    setResult(null);
    volumeRef.current?.focus();
  }, [orderTicket, selectedAccountCode, user, services]);

  if (!ticket) return null;

  const market = ticket.marketCode || marketCode || "REG";
  const account = fixedEngineAccount ?? loaded.accountCode ?? loaded.clientCode ?? selectedAccountCode ?? null;
  const title = ticketTitle(ticket);
  const set = (changes: Partial<TicketForm>) => setForm((f) => ({ ...f, ...changes }));

  const close = () => closeOrderWindow(patch, "order-ticket", variant);

  const submit = async () => {
    const input: TicketInput = { symbol: ticket.symbol, side: ticket.side, ...form, market, account, needsPin };
    const checked = checkTicket(input);
    if ("error" in checked) {
      setResult({ ok: false, text: checked.error });
      return;
    }
    setResult(null);
    const answer = await routeOrderAction(services, checked.action, checked.options);
    setResult({ ok: answer.ok, text: ticketResultText(input, answer) });
  };

  const field = (name: string) => `${ids}-${name}`;

  return (
    <OrderWindowFrame title={title} onClose={close} variant={variant}>
      <div className="order-window-meta">
        <span>Market: {market}</span>
        {traits.ticketTag ? (
          <span className={traits.ticketTag.className}>{traits.ticketTag.text}</span>
        ) : (
          <span className={allowed ? "order-live" : "order-warn"}>{allowed ? "Engine routing" : notice}</span>
        )}
      </div>
      {!allowed && <div className="order-ticket-flash err order-notice">{notice}</div>}
      <div className="order-form">
        <div className="order-field">
          <label htmlFor={field("type")}>Order type</label>
          <select
            id={field("type")}
            value={form.orderClass}
            onChange={(e) => set({ orderClass: e.target.value === "MARKET" ? "MARKET" : "LIMIT" })}
          >
            <option value="LIMIT">Limit</option>
            <option value="MARKET">Market</option>
          </select>
        </div>
        <div className="order-field">
          <label htmlFor={field("price")}>Price</label>
          <input
            id={field("price")}
            type="number"
            min={0}
            step={0.01}
            value={form.price}
            disabled={form.orderClass === "MARKET"}
            onChange={(e) => set({ price: e.target.value })}
          />
        </div>
        <div className="order-field">
          <label htmlFor={field("volume")}>Volume</label>
          <input
            id={field("volume")}
            ref={volumeRef}
            type="number"
            min={1}
            step={1}
            value={form.volume}
            autoFocus
            onChange={(e) => set({ volume: e.target.value })}
          />
        </div>
        <div className="order-field">
          <label htmlFor={field("tif")}>Time in force</label>
          <select id={field("tif")} value={form.timeInForce} onChange={(e) => set({ timeInForce: e.target.value })}>
            <option value="DAY">DAY</option>
            <option value="IOC">IOC</option>
            <option value="FOK">FOK</option>
          </select>
        </div>
        {needsPin && (
          <div className="order-field order-field-wide">
            <label htmlFor={field("pin")}>Trading PIN</label>
            <input
              id={field("pin")}
              type="password"
              autoComplete="off"
              placeholder="Confirm action"
              value={form.pin}
              onChange={(e) => set({ pin: e.target.value })}
            />
          </div>
        )}
      </div>
      <OrderFooter
        result={result}
        submitDisabled={needsPin && !allowed}
        onSubmit={submit}
        submitText="Submit order"
        onClose={close}
        closeText="Cancel"
      />
    </OrderWindowFrame>
  );
}
