// The page's one road to the OMS: every view's OMS call, and every command that design
// mode must answer from the built-in mock, goes through here.

import { invoke, rejectionText } from "../shell/core";
import { mockCommand, mockDownload, mockOmsResponse } from "./mock";
import { firstPresent, isRecord, nonEmptyText, type JsonRecord } from "./values";

/** What `oms_request` and `engine_probe` resolve with. */
export interface OmsRequestResult {
  ok: boolean;
  status: number;
  body: unknown;
  authError: string | null;
}

/** What `oms_download` resolves with (the design-mode download has the same keys). */
export interface OmsDownloadResult {
  ok: boolean;
  status: number;
  contentType: string | null;
  filename: string | null;
  base64: string | null;
  error: string | null;
  authError: string | null;
}

/** `omsTryRequest`'s answer; after an auth failure or a rejected command only ok and error. */
export interface OmsTryResult<T = unknown> {
  ok: boolean;
  body?: T;
  error: string | null;
  status?: number;
}

let designMode = false;
let omsServerUrl = "";
const doNothing = () => {};
let authErrorHandler: () => void = doNothing;

export function isDesignMode(): boolean {
  return designMode;
}

export function setDesignMode(value: unknown): void {
  designMode = Boolean(value);
}

/** Keeps the last non-empty URL; checking and trimming it is native code's job. */
export function setOmsServerUrl(url: unknown): void {
  if (typeof url === "string" && url !== "") omsServerUrl = url;
}

export function getOmsServerUrl(): string {
  return omsServerUrl;
}

export function setAuthErrorHandler(handler: unknown): void {
  authErrorHandler = typeof handler === "function" ? (handler as () => void) : doNothing;
}

function runAuthErrorHandler(): void {
  try {
    authErrorHandler();
  } catch {
    // A failing handler must not hide the auth failure from the caller.
  }
}

// The layout file and the PMEX gateway are real even in design mode: a design session
// keeps its layout, and the PMEX terminal has no mock behind it.
const ALWAYS_NATIVE: ReadonlySet<string> = new Set([
  "workspace_load",
  "workspace_save",
  "workspace_clear",
  "pmex_health",
  "pmex_login",
  "pmex_request",
  "pmex_logout",
  "pmex_market_ws_start",
  "pmex_market_ws_stop",
]);

/** A native command, or in design mode the mock's answer to it. */
export function invokeCommand<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  if (designMode && !ALWAYS_NATIVE.has(name)) return mockCommand<T>(name);
  return invoke<T>(name, args);
}

/** The user text of a failed OMS (or engine) result. */
export function omsErrorMessage(result: Partial<OmsRequestResult> | null | undefined): string {
  const authError = result?.authError;
  if (typeof authError === "string" && authError !== "") {
    return `Session expired (${authError}). Please log in again.`;
  }
  const body: JsonRecord = isRecord(result?.body) ? result.body : {};
  const error = body.error;
  const text =
    (isRecord(error) ? nonEmptyText(error.message) : null) ?? nonEmptyText(error) ?? nonEmptyText(body.message);
  if (text !== null) return text;
  const status = result?.status;
  return `Request failed (${status ? status : "?"})`;
}

/** GET carries no body; every other method at least an empty object. */
export function requestBody(method: string, body: unknown): unknown {
  if (String(method).toUpperCase() === "GET") return null;
  return body ?? {};
}

function omsRequestCommand(method: string, path: string, body: unknown): Promise<OmsRequestResult> {
  return invoke<OmsRequestResult>("oms_request", {
    serverUrl: omsServerUrl,
    method,
    path,
    body: requestBody(method, body),
  });
}

function asResult(value: unknown): OmsRequestResult {
  const r = isRecord(value) ? value : {};
  return {
    ok: r.ok === true,
    status: typeof r.status === "number" ? r.status : 0,
    body: r.body ?? null,
    authError: typeof r.authError === "string" ? r.authError : null,
  };
}

/** The body of a successful OMS call; throws the user text of a failed one. */
export async function omsRequest<T = unknown>(method: string, path: string, body: unknown = {}): Promise<T> {
  if (designMode) return mockOmsResponse(method, path, body ?? {}).body as T;
  const result = asResult(await omsRequestCommand(method, path, body));
  if (result.authError !== null) {
    runAuthErrorHandler();
    throw new Error(omsErrorMessage(result));
  }
  if (!result.ok) throw new Error(omsErrorMessage(result));
  return result.body as T;
}

/** Like `omsRequest`, but every failure comes back as a value. */
export async function omsTryRequest<T = unknown>(method: string, path: string, body: unknown = {}): Promise<OmsTryResult<T>> {
  if (designMode) {
    const mock = mockOmsResponse(method, path, body ?? {});
    return { ok: mock.ok, body: mock.body as T, error: null, status: mock.status };
  }
  let result: OmsRequestResult;
  try {
    result = asResult(await omsRequestCommand(method, path, body));
  } catch (e) {
    return { ok: false, error: rejectionText(e) };
  }
  if (result.authError !== null) {
    runAuthErrorHandler();
    return { ok: false, error: omsErrorMessage(result) };
  }
  return {
    ok: result.ok,
    body: result.body as T,
    error: result.ok ? null : omsErrorMessage(result),
    status: result.status,
  };
}

/** A file from the OMS; the caller reads ok and error (no auth handling here). */
export function omsDownload(method: string, path: string, body: unknown = {}): Promise<OmsDownloadResult> {
  if (designMode) return mockDownload();
  // A GET never carries a body; other methods send the caller's body as given.
  const sent = String(method).toUpperCase() === "GET" ? null : body;
  return invoke<OmsDownloadResult>("oms_download", { serverUrl: omsServerUrl, method, path, body: sent });
}

/** One account entry of the server, flattened, with its display name and client code. */
export type AccountRecord = JsonRecord & {
  accountCode?: string;
  accountName?: unknown;
  clientCode?: unknown;
};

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
  const e = isRecord(entry) ? entry : {};
  const account = isRecord(e.account) ? e.account : null;
  const profile = isRecord(e.profile) ? e.profile : {};
  return {
    ...(account ?? e),
    accountName: firstPresent(account?.accountName, e.accountName, e.label),
    clientCode: firstPresent(account?.clientCode, e.clientCode, profile.clientCode),
  };
}

function codeText(value: unknown): string | null {
  if (value === undefined || value === null || value === "") return null;
  return String(value);
}

/** The user's accounts and the account and client code a view should work on. */
export async function loadAccounts(query: AccountsQuery = {}): Promise<AccountsResult> {
  const list = await omsRequest<unknown>("POST", "/api/oms/accounts", {});
  const entries = isRecord(list) && Array.isArray(list.accounts) ? list.accounts : [];
  const accounts = entries.map(toAccountRecord);
  const userCodes = Array.isArray(query.user?.accountCodes) ? query.user.accountCodes : [];
  const code =
    codeText(query.selectedAccountCode) ?? codeText(accounts[0]?.accountCode) ?? codeText(userCodes[0]) ?? null;
  let clientCode: string | null;
  if (code !== null) {
    const match = accounts.find((a) => codeText(a.accountCode) === code);
    clientCode = codeText(match?.clientCode) ?? codeText(query.selectedClientCode) ?? code;
  } else {
    clientCode = codeText(query.selectedClientCode);
  }
  return { list, accounts, code, clientCode };
}
