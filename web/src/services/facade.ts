// The page's one road to the OMS: every view's OMS call goes through an `OmsApi` made
// for the window's mode (the real server, or the design-mode mock).

import type { InvokeFn, OmsDownloadResult, OmsRequestResult } from "../shell/commands";
import { rejectionText } from "../shell/core";
import { mockDownload, mockOmsResponse } from "./mock";
import { accountEntrySchema, accountListSchema, type AccountRecord } from "./schema";
import { isRecord, nonEmptyText, type JsonRecord } from "./values";

export type { AccountRecord } from "./schema";

export type { OmsDownloadResult, OmsRequestResult };

/** `omsTryRequest`'s answer; after an auth failure or a rejected command only ok and error. */
export interface OmsTryResult<T = unknown> {
  ok: boolean;
  body?: T;
  error: string | null;
  status?: number;
}

/** The user text of a failed OMS (or engine) result. */
export function omsErrorMessage(result: Partial<OmsRequestResult> | null | undefined): string {
  const authError = result?.authError;
  if (typeof authError === "string" && authError !== "") {
    return `Session expired (${authError}). Please log in again.`;
  }
  const body: JsonRecord = isRecord(result?.body) ? result.body : {};
  const error = body.error;
  const text = (isRecord(error) ? nonEmptyText(error.message) : null) ?? nonEmptyText(error) ?? nonEmptyText(body.message);
  if (text !== null) return text;
  const status = result?.status;
  return `Request failed (${status ? status : "?"})`;
}

/** GET carries no body; every other method at least an empty object. */
export function requestBody(method: string, body: unknown): unknown {
  if (String(method).toUpperCase() === "GET") return null;
  return body ?? {};
}

/** The OMS calls every view makes, for the real server or the design-mode mock. */
export interface OmsApi {
  /** The body of a successful OMS call; throws the user text of a failed one. */
  request<T = unknown>(method: string, path: string, body?: unknown): Promise<T>;
  /** Like `request`, but every failure comes back as a value. */
  tryRequest<T = unknown>(method: string, path: string, body?: unknown): Promise<OmsTryResult<T>>;
  /** A file from the OMS; the caller reads ok and error (no auth handling here). */
  download(method: string, path: string, body?: unknown): Promise<OmsDownloadResult>;
  /** The user's accounts and the account and client code a view should work on. */
  loadAccounts(query?: AccountsQuery): Promise<AccountsResult>;
}

export interface OmsDeps {
  invoke: InvokeFn;
  serverUrl: () => string;
  /** Runs when native code reports an authentication failure, before the caller hears of it. */
  onAuthError?: () => void;
}

export function createOmsApi(deps: OmsDeps): OmsApi {
  const { invoke, serverUrl } = deps;
  const authFailed = () => {
    try {
      deps.onAuthError?.();
    } catch {
      // A failing handler must not hide the auth failure from the caller.
    }
  };
  const send = (method: string, path: string, body: unknown) =>
    invoke("oms_request", { serverUrl: serverUrl(), method, path, body: requestBody(method, body) });

  const api: OmsApi = {
    async request<T>(method: string, path: string, body: unknown = {}) {
      const result = await send(method, path, body);
      if (result.authError !== null) {
        authFailed();
        throw new Error(omsErrorMessage(result));
      }
      if (!result.ok) throw new Error(omsErrorMessage(result));
      return result.body as T;
    },
    async tryRequest<T>(method: string, path: string, body: unknown = {}) {
      let result: OmsRequestResult;
      try {
        result = await send(method, path, body);
      } catch (e) {
        return { ok: false, error: rejectionText(e) };
      }
      if (result.authError !== null) {
        authFailed();
        return { ok: false, error: omsErrorMessage(result) };
      }
      return {
        ok: result.ok,
        body: result.body as T,
        error: result.ok ? null : omsErrorMessage(result),
        status: result.status,
      };
    },
    download(method, path, body = {}) {
      // A GET never carries a body; other methods send the caller's body as given.
      const sent = String(method).toUpperCase() === "GET" ? null : body;
      return invoke("oms_download", { serverUrl: serverUrl(), method, path, body: sent });
    },
    loadAccounts: (query) => loadAccountsThrough(api, query),
  };
  return api;
}

/** The design-mode OMS: the mock answers, whatever their ok, and nothing reaches native code. */
export function createDesignOmsApi(): OmsApi {
  const api: OmsApi = {
    request: async <T>(method: string, path: string, body: unknown = {}) => mockOmsResponse(method, path, body ?? {}).body as T,
    async tryRequest<T>(method: string, path: string, body: unknown = {}) {
      const mock = mockOmsResponse(method, path, body ?? {});
      return { ok: mock.ok, body: mock.body as T, error: null, status: mock.status };
    },
    download: () => mockDownload(),
    loadAccounts: (query) => loadAccountsThrough(api, query),
  };
  return api;
}

export interface AccountsResult {
  list: unknown;
  accounts: AccountRecord[];
  code: string | null;
  clientCode: string | null;
}

export interface AccountsQuery {
  selectedAccountCode?: string | null;
  selectedClientCode?: string | null;
  user?: { accountCodes?: unknown } | null;
}

export function toAccountRecord(entry: unknown): AccountRecord {
  return accountEntrySchema.parse(entry);
}

function codeText(value: unknown): string | null {
  if (value === undefined || value === null || value === "") return null;
  return String(value);
}

async function loadAccountsThrough(oms: OmsApi, query: AccountsQuery = {}): Promise<AccountsResult> {
  const list = await oms.request<unknown>("POST", "/api/oms/accounts", {});
  const accounts = accountListSchema.parse(list).map(toAccountRecord);
  const userCodes = Array.isArray(query.user?.accountCodes) ? query.user.accountCodes : [];
  const code = codeText(query.selectedAccountCode) ?? codeText(accounts[0]?.accountCode) ?? codeText(userCodes[0]) ?? null;
  let clientCode: string | null;
  if (code !== null) {
    const match = accounts.find((a) => codeText(a.accountCode) === code);
    clientCode = codeText(match?.clientCode) ?? codeText(query.selectedClientCode) ?? code;
  } else {
    clientCode = codeText(query.selectedClientCode);
  }
  return { list, accounts, code, clientCode };
}
