// The runtime engine's REST API. Every call goes through native `engine_probe`, which can
// attach the OMS session cookie the page itself cannot send; in design mode the mock
// answers instead.

import type { InvokeFn } from "../shell/commands";
import { rejectionText } from "../shell/core";
import { engineErrorMessage } from "./engineErrors";
import { omsErrorMessage } from "./facade";
import { mockOmsResponse } from "./mock";
import type { ServiceSettings } from "./settings";
import { textOf } from "./values";

export { DEFAULT_ENGINE_ORIGIN, DEFAULT_ENGINE_URL, ENGINE_ORIGIN_KEY, ENGINE_URL_KEY, readEngineSetting } from "./settings";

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

type Call = (options?: EngineOptions) => Promise<EngineResult>;

export interface EngineClient {
  /** One engine call. Every failure comes back as a value; the auth handler never runs. */
  request<T = unknown>(method: string, path: string, body?: unknown, options?: EngineOptions): Promise<EngineResult<T>>;
  health: Call;
  ready: Call;
  tradingStatus: Call;
  listOrders(params?: { accountId?: unknown }, options?: EngineOptions): Promise<EngineResult>;
  getOrder(id: unknown, options?: EngineOptions): Promise<EngineResult>;
  createOrder(body: unknown, options?: EngineOptions): Promise<EngineResult>;
  cancelOrder(id: unknown, body: unknown, options?: EngineOptions): Promise<EngineResult>;
  replaceOrder(id: unknown, body: unknown, options?: EngineOptions): Promise<EngineResult>;
  /** Orders go to the engine (not the OMS order path). */
  tradingEnabled(): boolean;
}

export type EngineTransport = <T>(method: string, path: string, body: unknown, options: EngineOptions) => Promise<EngineResult<T>>;

/** `engine_probe` through the given command call. */
export function probeTransport(invoke: InvokeFn, settings: ServiceSettings): EngineTransport {
  return async <T>(method: string, path: string, body: unknown, options: EngineOptions): Promise<EngineResult<T>> => {
    const upper = String(method).toUpperCase();
    try {
      const reply = await invoke("engine_probe", {
        serverUrl: options.engineUrl ? options.engineUrl : settings.engineUrl(),
        method,
        path,
        // A GET never carries a body.
        body: upper === "GET" ? null : (body ?? null),
        auth: options.auth ?? "session",
        origin: options.origin ?? settings.engineOrigin(),
        csrf: options.csrf ?? "auto",
      });
      const result = { ...reply, body: reply.body as T };
      return { ...result, error: result.ok ? null : engineErrorMessage(result) };
    } catch (e) {
      return { ok: false, status: 0, body: null as T, error: rejectionText(e), authError: null };
    }
  };
}

/** The design-mode engine: the mock answers every call. */
export const mockEngineTransport: EngineTransport = async <T>(method: string, path: string, body: unknown) => {
  const mock = mockOmsResponse(method, path, body ?? {});
  return {
    ok: mock.ok,
    status: mock.status,
    body: mock.body as T,
    error: mock.ok ? null : omsErrorMessage({ ...mock, authError: null }),
    authError: null,
  };
};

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
const SESSION: EngineOptions = { auth: "session" };
const SESSION_READ: EngineOptions = { auth: "session", csrf: "omit" };

export const BAD_ORDER_ID_TEXT = "Order id is missing or invalid.";

// "." and ".." stay as they are when encoded and would name the order list or the path
// above it: no path for such an id.
function orderPath(id: unknown): string | null {
  const text = String(id);
  return text === "." || text === ".." ? null : `/v1/orders/${encodeURIComponent(text)}`;
}

const refusedId = <T>(): EngineResult<T> => ({ ok: false, status: 0, body: null as T, error: BAD_ORDER_ID_TEXT, authError: null });

export interface EngineDeps {
  transport: EngineTransport;
  settings: ServiceSettings;
  /** UAT: no OMS session to send, on any call. */
  uat?: boolean;
  /** Design mode never routes orders to the engine. */
  design?: boolean;
}

export function createEngineClient(deps: EngineDeps): EngineClient {
  const { transport, settings } = deps;
  const uat = deps.uat === true;
  const base: EngineOptions = uat ? ANONYMOUS : { auth: null, csrf: null };
  const session = uat ? ANONYMOUS : SESSION;
  const sessionRead = uat ? ANONYMOUS : SESSION_READ;
  const request = <T>(method: string, path: string, body: unknown = null, options: EngineOptions = {}) =>
    transport<T>(method, path, body, withDefaults(base, options));
  const onOrder = async (id: unknown, call: (path: string) => Promise<EngineResult>): Promise<EngineResult> => {
    const path = orderPath(id);
    return path === null ? refusedId() : call(path);
  };
  return {
    request,
    health: (options) => request("GET", "/health", null, withDefaults(ANONYMOUS, options)),
    ready: (options) => request("GET", "/ready", null, withDefaults(ANONYMOUS, options)),
    tradingStatus: (options) => request("GET", "/v1/trading-status", null, withDefaults(session, options)),
    listOrders(params = {}, options) {
      const id = params.accountId;
      const query = textOf(id) !== undefined ? `?account_id=${encodeURIComponent(String(id))}` : "";
      return request("GET", `/v1/orders${query}`, null, withDefaults(sessionRead, options));
    },
    getOrder: (id, options) => onOrder(id, (path) => request("GET", path, null, withDefaults(sessionRead, options))),
    createOrder: (body, options) => request("POST", "/v1/orders", body, withDefaults(session, options)),
    cancelOrder: (id, body, options) => onOrder(id, (path) => request("POST", `${path}/cancel`, body, withDefaults(session, options))),
    replaceOrder: (id, body, options) => onOrder(id, (path) => request("POST", `${path}/replace`, body, withDefaults(session, options))),
    tradingEnabled: () => settings.engineUrl() !== "" && deps.design !== true,
  };
}
