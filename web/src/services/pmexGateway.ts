// The page's one road to the PMEX gateway. Inside the shell every call goes through the
// native PMEX commands (which hold the session token); in a plain browser straight to the
// gateway. Built around an injected command function so the mode's services can own it.
import { answerOf, type ArgsOf } from "../shell/commands";
import { rejectionText } from "../shell/core";
import { pmexErrorBodySchema, pmexLoginAnswerSchema } from "./schema";

/** Must match the native default gateway address. */
export const DEFAULT_PMEX_API_URL = "http://127.0.0.1:8080/pmex";

export const PMEX_MAGIC = 10001;
export const RETRY_DELAY_MS = 700;
const GET_ATTEMPTS = 3;
const RETRYABLE = ["pmex_gateway_unavailable", "pmex_gateway_timeout", "gateway unavailable", "timed out"];
export const BAD_TICKET_TEXT = "This order has no usable ticket.";
export const BAD_SYMBOL_TEXT = "This symbol cannot be requested.";
const LOGIN_WITHOUT_TOKEN = "PMEX login response did not contain a session token";

/** The native PMEX commands the client calls; their answers are read through their schemas. */
export interface PmexInvoke {
  (command: "pmex_health", args: ArgsOf<"pmex_health">): Promise<unknown>;
  (command: "pmex_login", args: ArgsOf<"pmex_login">): Promise<unknown>;
  (command: "pmex_request", args: ArgsOf<"pmex_request">): Promise<unknown>;
  (command: "pmex_logout", args: ArgsOf<"pmex_logout">): Promise<unknown>;
}

export interface PmexRequestOptions {
  method?: string;
  body?: string;
  headers?: Record<string, string>;
}

export interface PmexOrderRequest {
  symbol: string;
  action: "BUY" | "SELL";
  order_type: string;
  volume: number | null;
  price: number | null;
  stop_limit: number | null;
  sl: number | null;
  tp: number | null;
  deviation: number;
  magic: number;
  comment: string;
  type_time: string;
  type_filling: string;
}

export interface HistoryFilters {
  start?: string | number | null;
  end?: string | number | null;
  ticket?: string | number | null;
  position?: string | number | null;
}

export interface PmexGatewayDeps {
  invoke: PmexInvoke;
  inShell: () => boolean;
  /** Where the base URL lives (the window's settings); a private copy when absent. */
  baseUrl?: { get(): string; set(url: string): void };
  fetch?: typeof fetch;
  sleep?: (ms: number) => Promise<void>;
}

/** Any value as text that a user can read: JSON for records and lists. */
function readable(value: unknown): string {
  if (typeof value === "string") return value;
  try {
    return JSON.stringify(value) ?? String(value);
  } catch {
    return String(value);
  }
}

function nonEmpty(value: unknown): string | null {
  if (value === undefined || value === null || value === "") return null;
  return readable(value);
}

/** The failure text of a gateway answer outside 200..299. */
export function pmexErrorText(body: unknown, status: number): string {
  const b = pmexErrorBodySchema.parse(body);
  if (typeof b.error === "string") return b.error;
  return (
    nonEmpty(b.errorMessage) ??
    nonEmpty(b.detailMessage) ??
    nonEmpty(b.detail) ??
    nonEmpty(b.message) ??
    `PMEX request failed with HTTP ${status}`
  );
}

export function isPmexRetryable(error: unknown): boolean {
  const text = rejectionText(error).toLowerCase();
  return RETRYABLE.some((phrase) => text.includes(phrase));
}

function asError(reason: unknown): Error {
  return reason instanceof Error ? reason : new Error(rejectionText(reason));
}

/** A ticket fit for a path, or an error: placeholders and dot segments never reach the gateway. */
export function ticketSegment(ticket: unknown): string {
  const text = ticket === undefined || ticket === null ? "" : String(ticket).trim();
  if (text === "" || text === "—" || text === "." || text === "..") throw new Error(BAD_TICKET_TEXT);
  return encodeURIComponent(text);
}

function query(pairs: Array<[string, unknown]>, keepEmpty = false): string {
  const params = new URLSearchParams();
  for (const [key, value] of pairs) {
    if (!keepEmpty && (value === undefined || value === null || value === "")) continue;
    params.append(key, String(value ?? ""));
  }
  return params.toString();
}

function filterQuery(filters: HistoryFilters = {}): string {
  return query([
    ["start", filters.start],
    ["end", filters.end],
    ["ticket", filters.ticket],
    ["position", filters.position],
  ]);
}

/** A symbol fit for a path, or an error: "." and ".." survive encoding and would leave the path. */
export function symbolSegment(symbol: unknown): string {
  const text = String(symbol ?? "");
  if (text === "." || text === "..") throw new Error(BAD_SYMBOL_TEXT);
  return encodeURIComponent(text);
}
const defaultSleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

function ownBaseUrl() {
  let url = DEFAULT_PMEX_API_URL;
  return {
    get: () => url,
    set(typed: string) {
      let text = String(typed ?? "").trim();
      if (text.endsWith("/")) text = text.slice(0, -1);
      if (text) url = text;
    },
  };
}

export function createPmexGateway(deps: PmexGatewayDeps) {
  const base = deps.baseUrl ?? ownBaseUrl();
  const sleep = deps.sleep ?? defaultSleep;
  const setPmexApiUrl = (url: string): void => base.set(url);
  const getPmexApiUrl = () => base.get();

  const bodyOf = (result: unknown) => answerOf("pmex_request", result)?.body ?? null;

  async function pmexFetch(path: string, options: PmexRequestOptions = {}): Promise<unknown> {
    const doFetch = deps.fetch ?? fetch;
    const url = base.get() + (path.startsWith("/") ? path : `/${path}`);
    const headers: Record<string, string> = { Accept: "application/json" };
    if (options.body !== undefined) headers["Content-Type"] = "application/json";
    Object.assign(headers, options.headers ?? {});
    const response = await doFetch(url, { method: options.method, body: options.body, headers });
    const text = await response.text();
    let body: unknown = null;
    if (text !== "") {
      try {
        body = JSON.parse(text);
      } catch {
        body = { message: text };
      }
    }
    if (response.status < 200 || response.status > 299) throw new Error(pmexErrorText(body, response.status));
    return body;
  }

  async function attempt(method: string, path: string, options: PmexRequestOptions): Promise<unknown> {
    if (!deps.inShell()) return pmexFetch(path, { ...options, method });
    const body = options.body === undefined || options.body === "" ? null : JSON.parse(options.body);
    const result = await deps.invoke("pmex_request", {
      method,
      path: path.startsWith("/") ? path : `/${path}`,
      body,
    });
    return bodyOf(result);
  }

  async function pmexRequest<T = unknown>(path: string, options: PmexRequestOptions = {}): Promise<T> {
    const method = (options.method ?? "GET").toUpperCase();
    const attempts = method === "GET" ? GET_ATTEMPTS : 1;
    for (let n = 1; ; n++) {
      try {
        return (await attempt(method, path, options)) as T;
      } catch (e) {
        if (n >= attempts || !isPmexRetryable(e)) throw asError(e);
        await sleep(RETRY_DELAY_MS * n);
      }
    }
  }

  const get = <T = unknown>(path: string) => pmexRequest<T>(path);
  const post = <T = unknown>(path: string, body: unknown, method = "POST") => pmexRequest<T>(path, { method, body: JSON.stringify(body) });
  const sending = (body: object) => ({ ...body, confirmed: true, demo_acknowledged: true });
  // A bad ticket fails the call as every other failure does: a rejected promise.
  const withTicket = async <T>(ticket: unknown, call: (segment: string) => Promise<T>) => call(ticketSegment(ticket));
  const withSymbol = async <T>(symbol: unknown, call: (segment: string) => Promise<T>) => call(symbolSegment(symbol));

  async function pmexHealth(): Promise<unknown> {
    if (!deps.inShell()) return pmexFetch("/health", { method: "GET" });
    try {
      return bodyOf(await deps.invoke("pmex_health", { baseUrl: base.get() }));
    } catch (e) {
      throw asError(e);
    }
  }

  async function pmexLogin(input: { account: number | string; password: string; server?: string }): Promise<unknown> {
    const request = { account: Number(input.account), password: input.password, server: input.server ?? "PMEX-Demo" };
    if (deps.inShell()) {
      try {
        return bodyOf(await deps.invoke("pmex_login", { request: { baseUrl: base.get(), ...request } }));
      } catch (e) {
        throw asError(e);
      }
    }
    // The token stays out of the page here too.
    const answer = pmexLoginAnswerSchema.safeParse(await pmexFetch("/auth/login", { method: "POST", body: JSON.stringify(request) }));
    if (!answer.success) throw new Error(LOGIN_WITHOUT_TOKEN);
    const { token: _token, ...rest } = answer.data;
    return { ...rest, authenticated: true };
  }

  async function pmexLogout(): Promise<null> {
    if (deps.inShell()) {
      try {
        await deps.invoke("pmex_logout", {});
      } catch (e) {
        throw asError(e);
      }
      return null;
    }
    await pmexFetch("/auth/logout", { method: "POST", body: "{}" });
    return null;
  }

  return {
    setPmexApiUrl,
    getPmexApiUrl,
    inShell: () => deps.inShell(),
    pmexRequest,
    pmexFetch,
    pmexHealth,
    pmexLogin,
    pmexLogout,
    pmexDashboard: () => get("/dashboard"),
    pmexSymbols: (search = "", group = "", limit = 1000, offset = 0) =>
      get(
        `/symbols?${query([
          ["limit", limit],
          ["offset", offset],
          ["search", search],
          ["group", group],
        ])}`,
      ),
    pmexSelectSymbol: (symbol: string, enable = true) => post("/symbols/select", { symbol, enable }),
    pmexTick: (symbol: string) => withSymbol(symbol, (s) => get(`/market/tick/${s}`)),
    pmexTicksBatch: (symbols: string[]) => post("/market/ticks/batch", { symbols }),
    pmexRates: (symbol: string, timeframe = "M1", count = 100, position = 0) =>
      withSymbol(symbol, (s) =>
        get(
          `/market/rates/${s}?${query(
            [
              ["timeframe", timeframe],
              ["count", count],
              ["position", position],
            ],
            true,
          )}`,
        ),
      ),
    pmexTicks: (symbol: string, count = 100, mode = "ALL") =>
      withSymbol(symbol, (s) =>
        get(
          `/market/ticks/${s}?${query(
            [
              ["count", count],
              ["mode", mode],
            ],
            true,
          )}`,
        ),
      ),
    pmexBookSubscribe: (symbol: string) => withSymbol(symbol, (s) => post(`/market-book/${s}/subscribe`, {})),
    pmexBook: (symbol: string) => withSymbol(symbol, (s) => get(`/market-book/${s}`)),
    pmexBookRelease: (symbol: string) => withSymbol(symbol, (s) => post(`/market-book/${s}/release`, {})),
    pmexOrders: (symbol = "", group = "") =>
      get(
        `/orders?${query([
          ["symbol", symbol],
          ["group", group],
        ])}`,
      ),
    pmexCheckOrder: (order: PmexOrderRequest) => post("/orders/check", order),
    pmexSendOrder: (order: PmexOrderRequest) => post("/orders/send", sending(order)),
    pmexPlacePending: (order: PmexOrderRequest) => post("/orders/pending", sending(order)),
    pmexCancelOrder: (ticket: unknown, comment = "Pennick remove") =>
      withTicket(ticket, (t) => post(`/orders/${t}`, sending({ comment }), "DELETE")),
    pmexPositions: (symbol = "", group = "") =>
      get(
        `/positions?${query([
          ["symbol", symbol],
          ["group", group],
        ])}`,
      ),
    pmexClosePosition: (ticket: unknown, volume: number | null = null, deviation = 20, comment = "Pennick close") =>
      withTicket(ticket, (t) => post(`/positions/${t}/close`, sending({ volume, deviation, comment }))),
    pmexHistoryOrders: (filters: HistoryFilters = {}) => get(`/history/orders?${filterQuery(filters)}`),
    pmexHistoryDeals: (filters: HistoryFilters = {}) => get(`/history/deals?${filterQuery(filters)}`),
  };
}

export type PmexGateway = ReturnType<typeof createPmexGateway>;
