// Loading the Accounts panel: the accounts, the account's detail and the current tab's
// extra data.
import { errorText } from "../format";
import { cancelAccountRequest, listAccountRequests, readAccountDetail, readRequestContext, type OmsApi } from "../services";
import type { AppState } from "../app/store";
import { contextOf, detailParts, historyOf, requestsOf, type AccountsData } from "./model";

export interface Settle {
  (code: string | null, clientCode: string | null): void;
}

export async function loadAccountsPanel(oms: OmsApi, state: AppState, settle: Settle): Promise<AccountsData> {
  const loaded = await oms.loadAccounts({
    selectedAccountCode: state.selectedAccountCode,
    selectedClientCode: state.selectedClientCode,
    user: state.user,
  });
  settle(loaded.code, loaded.clientCode);
  const empty: AccountsData = {
    accounts: loaded.accounts,
    code: null,
    summary: {},
    holdings: [],
    positions: [],
    ledger: [],
    tabData: null,
  };
  const code = loaded.code;
  if (code === null) return empty;
  const detail = detailParts(await readAccountDetail(oms, code));
  const data: AccountsData = { ...empty, code, ...detail };
  if (state.accountsTab === "requests") {
    const [list, history] = await Promise.all([listAccountRequests(oms, code, "list"), listAccountRequests(oms, code, "history")]);
    data.tabData = {
      listError: list.ok ? null : (list.error ?? "Request failed (?)"),
      requests: list.ok ? requestsOf(list.body) : [],
      history: history.ok ? historyOf(history.body) : [],
    };
  } else if (state.accountsTab === "actions") {
    const ctx = await readRequestContext(oms, code);
    data.tabData = { contextError: ctx.ok ? null : (ctx.error ?? "Request failed (?)"), context: ctx.ok ? contextOf(ctx.body) : {} };
  }
  return data;
}

export async function cancelRequest(oms: OmsApi, code: string, requestId: string): Promise<{ ok: boolean; text: string }> {
  try {
    await cancelAccountRequest(oms, code, requestId);
    return { ok: true, text: `Cancelled ${requestId}` };
  } catch (e) {
    return { ok: false, text: errorText(e) };
  }
}
