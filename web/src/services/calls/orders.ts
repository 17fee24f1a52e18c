// The OMS's order books of one client or account, and the order calls that bypass routing.
import type { OmsApi, OmsTryResult } from "../facade";
import type { OrderDraft } from "../orderDraft";

const ORDERS = "/api/oms/orders";

export interface ClientQuery {
  clientCode: string | null;
}

export function listOutstandingOrders<T = unknown>(oms: OmsApi, query: ClientQuery): Promise<OmsTryResult<T>> {
  return oms.tryRequest<T>("POST", `${ORDERS}/outstanding`, query);
}

export function listTrades(oms: OmsApi, query: ClientQuery): Promise<OmsTryResult> {
  return oms.tryRequest("POST", `${ORDERS}/trades`, query);
}

export function listOrderActivity(oms: OmsApi, query: ClientQuery): Promise<OmsTryResult> {
  return oms.tryRequest("POST", `${ORDERS}/activity`, query);
}

export function readOrderSummary(oms: OmsApi, accountCode: string | null): Promise<OmsTryResult> {
  return oms.tryRequest("POST", `${ORDERS}/summary`, { accountCode });
}

export function listTradeOut(oms: OmsApi, accountCode: string | null, limit: number): Promise<OmsTryResult> {
  return oms.tryRequest("POST", `${ORDERS}/trade-out`, { accountCode, limit });
}

export interface ValidateOrderInput {
  draft: OrderDraft;
  pin: string | null;
  marketCode: string;
}

export function validateOrder(oms: OmsApi, input: ValidateOrderInput): Promise<unknown> {
  return oms.request("POST", `${ORDERS}/validate`, input);
}

/** Ids reach these as one percent-encoded path segment, checked by the caller. */
export function cancelOrderById(oms: OmsApi, idSegment: string, body: { accountCode: string; pin: string | null }): Promise<unknown> {
  return oms.request("DELETE", `${ORDERS}/${idSegment}`, body);
}

export function pollOrderCommand(oms: OmsApi, commandSegment: string, accountCode: string): Promise<unknown> {
  return oms.request("POST", `${ORDERS}/commands/${commandSegment}`, { accountCode });
}
