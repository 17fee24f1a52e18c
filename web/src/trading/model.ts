// Pure views of the trading desk's OMS answers, its ticket and the prompts of its buttons.
import { buildOrderDraft, type OrderDraft } from "../services";
import { isRecord, present, textOf, type JsonRecord } from "../services/values";

export interface TradeSessionView {
  enabled: boolean;
  tradeAuthorized: boolean;
  state: string;
  welcomed: boolean;
  live: boolean;
  sessionId: string | null;
}

export function tradeSessionView(answer: unknown, liveEnabled: boolean): TradeSessionView {
  const b = isRecord(answer) ? answer : {};
  const session: JsonRecord = isRecord(b.session) ? b.session : isRecord(b.tradeSession) ? b.tradeSession : {};
  const tradeAuthorized = Boolean(session.tradeAuthorized ?? b.tradeAuthorized ?? false);
  const state = String(session.state ?? b.state ?? "idle");
  const welcomed = state === "welcomed" || state === "heartbeat";
  return {
    enabled: b.enabled === true,
    tradeAuthorized,
    state,
    welcomed,
    live: liveEnabled && tradeAuthorized && welcomed,
    sessionId: present(b.sessionId) ? String(b.sessionId) : null,
  };
}

export interface OutstandingOrder {
  id: string;
  symbol: string;
  side: string;
  orderClass: string;
  price: unknown;
  volume: unknown;
  status: string;
  secondary: string;
  market: string;
  orderNo: string;
}

const text = (v: unknown) => textOf(v) ?? "";

export function outstandingOrder(raw: unknown): OutstandingOrder {
  const r = isRecord(raw) ? raw : {};
  const orderNo = [r.exchangeOrderNo, r.exchangeOrderNumber, r.orderId, r.id].find(present);
  return {
    id: text(r.id),
    symbol: text(r.symbol),
    side: text(r.side),
    orderClass: text(r.orderClass),
    price: r.price,
    volume: r.volume,
    status: text(r.status),
    secondary: text(r.clientOrderNo) || text(r.sequenceNo),
    market: text(r.marketCode) || text(r.market),
    orderNo: text(orderNo),
  };
}

export interface Ticket {
  symbol: string;
  side: string;
  orderClass: string;
  market: string;
  price: string;
  volume: string;
  timeInForce: string;
}

export function newTicket(marketCode: string | null | undefined, symbol?: string | null): Ticket {
  return {
    symbol: symbol ?? "",
    side: "BUY",
    orderClass: "LIMIT",
    market: marketCode || "REG",
    price: "",
    volume: "",
    timeInForce: "DAY",
  };
}

export function ticketDraft(ticket: Ticket, clientCode: unknown): OrderDraft {
  return buildOrderDraft({ clientCode, ...ticket });
}

export function actionMarket(ticket: Ticket, appMarket: string | null | undefined): string {
  return ticket.market || appMarket || "REG";
}

/** The prompts, empty-PIN texts and reload delays of the PIN-guarded buttons. */
export const PIN_STEPS = {
  submitLimit: { prompt: "Enter PIN to submit limit order:", empty: "⚠ Trading PIN is required for live order submission.", delay: 1200 },
  submitMarket: { prompt: "Enter PIN to submit market order:", empty: "⚠ Trading PIN is required for live order submission.", delay: 1200 },
  amend: { prompt: "Enter PIN to amend order:", empty: "⚠ PIN required for amend.", delay: 1200 },
  atMarket: { prompt: "Enter PIN to execute at market:", empty: "⚠ PIN required for execute-at-market.", delay: 1200 },
  cancelSelected: { prompt: "Enter PIN to cancel selected orders:", empty: "⚠ PIN required.", delay: 1200 },
  cancelAll: { prompt: "Enter PIN to cancel all orders:", empty: "⚠ PIN required to cancel all orders.", delay: 1200 },
  liquidate: { prompt: "Enter PIN to liquidate positions:", empty: "⚠ PIN required for liquidation.", delay: 1500 },
} as const;

export const PREVIEW_PROMPT = "Enter PIN to preview wire:";
export const ROW_CANCEL_PROMPT = "Enter PIN to cancel order:";
export const ROW_CANCEL_DELAY = 1000;
export const LIQUIDATE_CONFIRM = "Type YES to confirm liquidation of all open positions:";

export function nonEmptyOrderNos(orders: readonly OutstandingOrder[]): string[] {
  return orders.map((o) => o.orderNo).filter((n) => n !== "");
}

/** The typed amend values as numbers, or null when either prompt was cancelled. */
export function amendValues(price: string | null, volume: string | null): { price: number; volume: number } | null {
  if (price === null || volume === null) return null;
  return { price: Number(price), volume: Number(volume) };
}
