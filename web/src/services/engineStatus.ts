// The engine's three status endpoints as status-footer items.

import { engineHealthBodySchema, engineReadyBodySchema, tradingStatusBodySchema } from "./schema";

export type StatusTone = "ok" | "live" | "pending" | "warn" | "bad";

export interface StatusItem {
  id: "health" | "ready" | "trading";
  text: string;
  tone: StatusTone;
  enablesTicket: boolean;
  /** Trading item only. */
  submitDisabled?: boolean;
  /** Trading item, when blocked. */
  block?: string;
  /** Ready item, when not live. */
  tgwLabel?: string;
  mdgwLabel?: string;
}

export interface StatusReply {
  ok: boolean;
  body?: unknown;
}

export function engineHealthItem({ ok, body }: StatusReply): StatusItem {
  const up = ok && engineHealthBodySchema.parse(body);
  return up
    ? { id: "health", text: "Engine running", tone: "ok", enablesTicket: false }
    : { id: "health", text: "Engine down", tone: "bad", enablesTicket: false };
}

export function gatewayStateLabel(state: string | null | undefined, reason?: string | null): string {
  switch (state) {
    case "disconnected":
      return "Not live (normal today)";
    case "connecting":
      return "Connecting to exchange";
    case "logged_on":
      return "Gateway up";
    case "faulted":
      return reason === "protocol_not_integrated" ? "Gateway fault — integration pending" : "Gateway fault";
    default:
      return state ? state : "Unknown";
  }
}

export function engineReadyItem({ ok, body }: StatusReply): StatusItem {
  const ready = ok ? engineReadyBodySchema.parse(body) : null;
  if (!ready) {
    return { id: "ready", text: "Exchange status unknown", tone: "bad", enablesTicket: false };
  }
  if (ready.ready) return { id: "ready", text: "Live to exchange", tone: "live", enablesTicket: false };
  const { tgw, mdgw } = ready;
  const labels = { tgwLabel: gatewayStateLabel(tgw.state, tgw.reason), mdgwLabel: gatewayStateLabel(mdgw.state, mdgw.reason) };
  const either = (s: string) => tgw.state === s || mdgw.state === s;
  if (either("connecting")) {
    return { id: "ready", text: "Connecting to exchange", tone: "pending", enablesTicket: false, ...labels };
  }
  return { id: "ready", text: "Not live to exchange", tone: "warn", enablesTicket: false, ...labels };
}

export function tradingStatusItem({ ok, body, loggedIn }: StatusReply & { loggedIn: boolean }): StatusItem {
  if (!loggedIn) return { id: "trading", text: "Not signed in", tone: "bad", submitDisabled: true, enablesTicket: false };
  if (!ok) {
    return { id: "trading", text: "Trading status unavailable", tone: "bad", submitDisabled: true, enablesTicket: false };
  }
  const b = tradingStatusBodySchema.parse(body);
  if (b.tradable) {
    return { id: "trading", text: "Trading enabled", tone: "live", submitDisabled: false, enablesTicket: true };
  }
  const block = b.block ?? b.reason ?? "not_ready";
  const text = block === "not_ready" ? "Submit disabled — not ready" : `Submit disabled — ${block}`;
  return { id: "trading", text, tone: "warn", submitDisabled: true, enablesTicket: false, block };
}
