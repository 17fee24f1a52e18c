// Account detail, service requests and the money movements of one account.
import type { OmsApi, OmsTryResult } from "../facade";

const ACCOUNTS = "/api/oms/accounts";

export function readAccountDetail(oms: OmsApi, accountCode: string): Promise<unknown> {
  return oms.request("POST", `${ACCOUNTS}/detail`, { accountCode });
}

/** The same detail by query; the code is sent as given, percent-encoded. */
export function getAccountDetail(oms: OmsApi, accountCode: string): Promise<unknown> {
  return oms.request<unknown>("GET", `${ACCOUNTS}/detail?accountCode=${encodeURIComponent(accountCode)}`);
}

export type RequestListing = "list" | "history";

export function listAccountRequests(oms: OmsApi, accountCode: string, action: RequestListing): Promise<OmsTryResult> {
  return oms.tryRequest("POST", `${ACCOUNTS}/requests`, { accountCode, action });
}

export function cancelAccountRequest(oms: OmsApi, accountCode: string, requestId: string): Promise<unknown> {
  return oms.request("POST", `${ACCOUNTS}/requests`, { accountCode, action: "cancel", requestId });
}

export function readRequestContext(oms: OmsApi, accountCode: string): Promise<OmsTryResult> {
  return oms.tryRequest("POST", `${ACCOUNTS}/request-context`, { accountCode });
}

/** The withdrawal body as each form builds it (the desk's `{input}`, the request form's flat record). */
export function requestWithdrawal(oms: OmsApi, body: Record<string, unknown>): Promise<unknown> {
  return oms.request<unknown>("POST", `${ACCOUNTS}/withdrawals`, body);
}

export function requestBankWithdrawal(oms: OmsApi, input: Record<string, unknown>): Promise<unknown> {
  return oms.request("POST", `${ACCOUNTS}/bank-withdrawals`, { input });
}

export function requestFundTransfer(oms: OmsApi, input: Record<string, unknown>): Promise<unknown> {
  return oms.request("POST", `${ACCOUNTS}/fund-transfer`, { input });
}

export function markDelivery(oms: OmsApi, input: Record<string, unknown>): Promise<unknown> {
  return oms.request("POST", `${ACCOUNTS}/mark-delivery`, { input });
}
