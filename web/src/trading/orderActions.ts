// The order actions the desk's buttons route, one shape per action. A PIN is a text where
// the prompt must have answered; preview and validate send whatever it returned, so there
// it is `string | null`; the PIN-less row cancel carries no PIN at all.
import type { OrderDraft } from "../services";
import type { OutstandingOrder } from "./model";

type Confirmed = { confirmText: "YES" };
type Priced = { draft: OrderDraft; marketCode: string };

export type DeskOrderAction =
  | ({ action: "preview"; pin: string | null } & Priced)
  | ({ action: "validate"; pin: string | null } & Confirmed & Priced)
  | ({ action: "new_limit" | "new_market" | "pmex_new"; pin: string } & Confirmed & Priced)
  | ({ action: "amend"; pin: string; oldOrderNo: string } & Confirmed & Priced)
  | ({ action: "execute_at_market"; pin: string; orderNos: string[] } & Confirmed & Priced)
  | ({ action: "cancel_multi" | "cancel_all" | "pmex_cancel"; pin: string; orderNos: string[] } & Confirmed)
  | ({ action: "cancel_single"; orderNos: string[] } & Confirmed)
  | ({ action: "liquidate"; pin: string } & Confirmed);

export function previewAction(draft: OrderDraft, pin: string | null, marketCode: string): DeskOrderAction {
  return { action: "preview", draft, pin, marketCode };
}

export function validateAction(draft: OrderDraft, pin: string | null, marketCode: string): DeskOrderAction {
  return { action: "validate", confirmText: "YES", draft, pin, marketCode };
}

export function submitAction(kind: "limit" | "market", draft: OrderDraft, pin: string, marketCode: string): DeskOrderAction {
  const action = marketCode === "PMEX" ? "pmex_new" : kind === "limit" ? "new_limit" : "new_market";
  return { action, confirmText: "YES", draft, pin, marketCode };
}

export function amendAction(order: OutstandingOrder, draft: OrderDraft, pin: string, marketCode: string): DeskOrderAction {
  return { action: "amend", confirmText: "YES", pin, oldOrderNo: order.orderNo || order.id, draft, marketCode };
}

export function atMarketAction(order: OutstandingOrder, draft: OrderDraft, pin: string, marketCode: string): DeskOrderAction {
  const orderNos = order.orderNo ? [order.orderNo] : [];
  return { action: "execute_at_market", confirmText: "YES", pin, orderNos, draft, marketCode };
}

export function cancelManyAction(action: "cancel_multi" | "cancel_all", orderNos: string[], pin: string): DeskOrderAction {
  return { action, confirmText: "YES", pin, orderNos };
}

export function liquidateAction(pin: string): DeskOrderAction {
  return { action: "liquidate", confirmText: "YES", pin };
}

/** The row cancel: by order number through routing, without one by a direct DELETE. */
export type RowCancel = { kind: "route"; action: DeskOrderAction } | { kind: "delete"; id: string; pin: string | null };

export function rowCancel(order: OutstandingOrder, pin: string): RowCancel {
  if (order.orderNo === "") return { kind: "delete", id: order.id, pin: pin === "" ? null : pin };
  if (pin === "") return { kind: "route", action: { action: "cancel_single", confirmText: "YES", orderNos: [order.orderNo] } };
  const action = order.market === "PMEX" ? "pmex_cancel" : "cancel_multi";
  return { kind: "route", action: { action, confirmText: "YES", pin, orderNos: [order.orderNo] } };
}
