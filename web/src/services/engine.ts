// The runtime engine's REST API. Every call goes through native `engine_probe`, which can
// attach the OMS session cookie the page itself cannot send.

import { rejectionText } from "../shell/core";
import { isUatActive } from "../uat";
import { engineErrorMessage } from "./engineErrors";
import { invokeCommand, isDesignMode, omsErrorMessage, type OmsRequestResult } from "./facade";
import { mockOmsResponse } from "./mock";
import { readLocal, writeLocal } from "./storage";
import { isRecord } from "./values";

export const DEFAULT_ENGINE_URL = "http://127.0.0.1:8080";
/** The page's own origin as the application shell serves it. */
export const DEFAULT_ENGINE_ORIGIN = "quillmoor://localhost";

export const ENGINE_URL_KEY = "quillmoor.engineUrl";
export const ENGINE_ORIGIN_KEY = "quillmoor.engineOrigin";

/** Trimmed, with one trailing "/" removed. */
function normalise(text: string): string {
  const trimmed = text.trim();
  return trimmed.endsWith("/") ? trimmed.slice(0, -1) : trimmed;
}

/** A stored setting when it is not blank, else the default. */
export function readEngineSetting(key: string, fallback: string): string {
  const stored = readLocal(key);
  return stored !== null && stored.trim() !== "" ? normalise(stored) : fallback;
}

let engineUrl = readEngineSetting(ENGINE_URL_KEY, DEFAULT_ENGINE_URL);
let engineOrigin = readEngineSetting(ENGINE_ORIGIN_KEY, DEFAULT_ENGINE_ORIGIN);

export function getEngineUrl(): string {
  return engineUrl;
}

export function getEngineOrigin(): string {
  return engineOrigin;
}

function settingText(value: unknown): string | null {
  if (value === undefined || value === null) return null;
  const text = String(value);
  return text.trim() === "" ? null : normalise(text);
}

export function setEngineUrl(value: unknown): void {
  const text = settingText(value);
  if (text === null) return;
  engineUrl = text;
  writeLocal(ENGINE_URL_KEY, text);
}

export function setEngineOrigin(value: unknown): void {
  const text = settingText(value);
  if (text === null) return;
  engineOrigin = text;
  writeLocal(ENGINE_ORIGIN_KEY, text);
}

/** Re-reads both settings from storage (a fresh page does this once on load). */
export function reloadEngineSettings(): void {
  engineUrl = readEngineSetting(ENGINE_URL_KEY, DEFAULT_ENGINE_URL);
  engineOrigin = readEngineSetting(ENGINE_ORIGIN_KEY, DEFAULT_ENGINE_ORIGIN);
}

export function isEngineTradingEnabled(): boolean {
  return engineUrl !== "" && !isDesignMode();
}

export interface EngineOptions {
  engineUrl?: string | null;
  auth?: string | null;
  origin?: string | null;
  csrf?: string | null;
}

export interface EngineResult<T = unknown> {
  ok: boolean;
  status: number;
  body: T;
  error: string | null;
  authError: string | null;
}

/** One engine call. Every failure comes back as a value; the auth handler never runs. */
export async function engineRequest<T = unknown>(
  method: string,
  path: string,
  body: unknown = null,
  options: EngineOptions = {},
): Promise<EngineResult<T>> {
  if (isDesignMode()) {
    const mock = mockOmsResponse(method, path, body ?? {});
    return {
      ok: mock.ok,
      status: mock.status,
      body: mock.body as T,
      error: mock.ok ? null : omsErrorMessage({ ...mock, authError: null }),
      authError: null,
    };
  }
  const uat = isUatActive();
  const upper = String(method).toUpperCase();
  try {
    const reply = await invokeCommand<OmsRequestResult>("engine_probe", {
      serverUrl: options.engineUrl ? options.engineUrl : engineUrl,
      method,
      path,
      // A GET never carries a body.
      body: upper === "GET" ? null : (body ?? null),
      auth: options.auth ?? (uat ? "none" : "session"),
      origin: options.origin ?? engineOrigin,
      csrf: options.csrf ?? (uat ? "omit" : "auto"),
    });
    const r: Record<string, unknown> = isRecord(reply) ? reply : {};
    const result = {
      ok: r.ok === true,
      status: typeof r.status === "number" ? r.status : 0,
      body: (r.body ?? null) as T,
      authError: typeof r.authError === "string" ? r.authError : null,
    };
    return { ...result, error: result.ok ? null : engineErrorMessage(result) };
  } catch (e) {
    return { ok: false, status: 0, body: null as T, error: rejectionText(e), authError: null };
  }
}

/** The caller's options over an endpoint's own; an unset caller option keeps the endpoint's. */
function withDefaults(own: EngineOptions, caller: EngineOptions = {}): EngineOptions {
  const merged: EngineOptions = { ...own };
  for (const key of ["engineUrl", "auth", "origin", "csrf"] as const) {
    const value = caller[key];
    if (value !== undefined && value !== null) merged[key] = value;
  }
  return merged;
}

// Status endpoints answer anyone; order endpoints act for the signed-in session (the
// engine's test account in UAT, which has no OMS session to send).
const ANONYMOUS: EngineOptions = { auth: "none", csrf: "omit" };
const sessionOptions = (): EngineOptions => (isUatActive() ? { auth: "none", csrf: "omit" } : { auth: "session" });
const sessionReadOptions = (): EngineOptions => (isUatActive() ? { auth: "none", csrf: "omit" } : { auth: "session", csrf: "omit" });

const orderPath = (id: unknown) => `/v1/orders/${encodeURIComponent(String(id))}`;

export function engineHealth(options?: EngineOptions) {
  return engineRequest("GET", "/health", null, withDefaults(ANONYMOUS, options));
}

export function engineReady(options?: EngineOptions) {
  return engineRequest("GET", "/ready", null, withDefaults(ANONYMOUS, options));
}

export function engineTradingStatus(options?: EngineOptions) {
  return engineRequest("GET", "/v1/trading-status", null, withDefaults(sessionOptions(), options));
}

export function engineListOrders(params: { accountId?: unknown } = {}, options?: EngineOptions) {
  const id = params.accountId;
  const query = id !== undefined && id !== null && String(id) !== "" ? `?account_id=${encodeURIComponent(String(id))}` : "";
  return engineRequest("GET", `/v1/orders${query}`, null, withDefaults(sessionReadOptions(), options));
}

export function engineGetOrder(id: unknown, options?: EngineOptions) {
  return engineRequest("GET", orderPath(id), null, withDefaults(sessionReadOptions(), options));
}

export function engineCreateOrder(body: unknown, options?: EngineOptions) {
  return engineRequest("POST", "/v1/orders", body, withDefaults(sessionOptions(), options));
}

export function engineCancelOrder(id: unknown, body: unknown, options?: EngineOptions) {
  return engineRequest("POST", `${orderPath(id)}/cancel`, body, withDefaults(sessionOptions(), options));
}

export function engineReplaceOrder(id: unknown, body: unknown, options?: EngineOptions) {
  return engineRequest("POST", `${orderPath(id)}/replace`, body, withDefaults(sessionOptions(), options));
}
