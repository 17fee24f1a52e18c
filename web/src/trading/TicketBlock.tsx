// The order ticket: its fields, the four ticket buttons and the ticket's result area.
import type { Dispatch, SetStateAction } from "react";

import { BusyButton } from "../orders/BusyButton";
import { Options, fieldsOf } from "../panelKit";
import type { ResultValue } from "./deskState";
import type { Ticket } from "./model";
import { ResultArea } from "./ResultArea";

const TICKET_MARKETS = ["REG", "FUT", "ODL", "IDX", "PMEX"];
const TIMES_IN_FORCE = ["DAY", "GTC", "IOC", "FOK"];

function TicketFields({ ticket, setTicket }: { ticket: Ticket; setTicket: Dispatch<SetStateAction<Ticket>> }) {
  const field = fieldsOf(ticket, setTicket);
  return (
    <div className="form-row trading-ticket">
      <label>
        Symbol <input placeholder="OGDC" {...field("symbol")} />
      </label>
      <label>
        Side
        <select {...field("side")}>
          <option value="BUY">Buy</option>
          <option value="SELL">Sell</option>
          <option value="SHORT">Short</option>
          <option value="LEVERAGE_BUY">Leverage buy</option>
        </select>
      </label>
      <label>
        Order type
        <select {...field("orderClass")}>
          <option value="LIMIT">Limit</option>
          <option value="MARKET">Market</option>
        </select>
      </label>
      <label>
        Market
        <select {...field("market")}>
          <Options values={TICKET_MARKETS} />
        </select>
      </label>
      <label>
        Price <input type="number" min={0} step={0.01} {...field("price")} />
      </label>
      <label>
        Volume <input type="number" min={1} step={1} {...field("volume")} />
      </label>
      <label>
        Time in force
        <select {...field("timeInForce")}>
          <Options values={TIMES_IN_FORCE} />
        </select>
      </label>
    </div>
  );
}

export interface TicketBlockProps {
  ticket: Ticket;
  setTicket: Dispatch<SetStateAction<Ticket>>;
  result: ResultValue | null;
  /** Submitting needs an authorised trade session. */
  canSubmit: boolean;
  onPreview: () => Promise<void>;
  onValidate: () => Promise<void>;
  onSubmit: (kind: "limit" | "market") => Promise<void>;
}

export function TicketBlock({ ticket, setTicket, result, canSubmit, onPreview, onValidate, onSubmit }: TicketBlockProps) {
  return (
    <section className="trading-block">
      <h3>Order ticket</h3>
      <p className="trading-note">
        PIN is required for all live mutations. Must type <b>YES</b> as confirmText for live orders.
      </p>
      <TicketFields ticket={ticket} setTicket={setTicket} />
      <div className="form-row">
        <BusyButton loadingText="Previewing…" onClick={onPreview}>
          Preview wire
        </BusyButton>
        <BusyButton loadingText="Validating…" onClick={onValidate}>
          Validate
        </BusyButton>
        <BusyButton className="btn-live" loadingText="Submitting limit…" disabled={!canSubmit} onClick={() => onSubmit("limit")}>
          Submit limit
        </BusyButton>
        <BusyButton className="btn-live" loadingText="Submitting market…" disabled={!canSubmit} onClick={() => onSubmit("market")}>
          Submit market
        </BusyButton>
      </div>
      <div className="trading-result" data-area="ticket">
        <ResultArea value={result} />
      </div>
    </section>
  );
}
