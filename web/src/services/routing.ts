// Every order command of the page goes through `routeOrderAction`: to the runtime
// engine's order API when engine trading is on, else to the OMS's order actions path.
// Whatever the route, the answer is one `ActionResult` with a receipt.

import { rejectionText } from "../shell/core";
import type { EngineClient, EngineResult } from "./engine";
import { engineCodeText, engineErrorCode } from "./engineErrors";
import type { OmsApi } from "./facade";
import { newClOrdId, newCommandId } from "./ids";
import type { OrderDraft } from "./orderDraft";
import { priceToTicks } from "./ticks";
import { given, isRecord, present } from "./values";

export type OrderActionName =
  | "new_limit"
  | "new_market"
  | "pmex_new"
  | "cancel_single"
  | "cancel_multi"
  | "amend"
  | "change"
  | "replace"
  | "basket"
  | "preview"
  | "validate"
  | "cancel_all"
  | "liquidate"
  | "execute_at_market"
  | "pmex_cancel";

export interface OrderAction {
  action: OrderActionName | string;
  confirmText?: string;
  draft?: Partial<OrderDraft> & { accountCode?: unknown };
  drafts?: OrderDraft[];
  // Null when the user cancelled a prompt whose answer is sent all the same (a wire preview).
  pin?: string | null;
  marketCode?: string;
  orderNos?: unknown[];
  oldOrderNo?: unknown;
  orderNo?: unknown;
  orderId?: unknown;
  accountCode?: unknown;
}

export interface RouteOptions {
  accountCode?: unknown;
}

export interface ActionCommand {
  header: string;
  wire: string;
  rawReply: string;
  accepted: boolean;
}

export interface ActionReceipt {
  action: string;
  routingMode: string;
  commands: ActionCommand[];
  exchangeRouted?: boolean;
  accepted?: boolean;
  orderId?: unknown;
  note?: string;
  results?: OrderNoResult[];
  [key: string]: unknown;
}

export interface ActionResult {
  ok: boolean;
  receipt?: ActionReceipt;
  error?: string;
  code?: string | null;
  status?: number;
  body?: unknown;
  retryable?: boolean;
}

/** One order number's outcome within a cancel of several. */
export interface OrderNoResult {
  orderNo: string;
  ok: boolean;
  error?: string;
  code?: string | null;
  status?: number;
  body?: unknown;
  retryable?: boolean;
}

export const ORDER_ACTIONS_PATH = "/api/oms/quillmoor/actions";
export const SIMULATE_CANCEL_PATH = "/api/oms/orders/simulate-cancel";
const SIMULATED_PREFIX = "EX-SIM-";

const fail = (error: string): ActionResult => ({ ok: false, error });

/** The services an order needs: the window's OMS and engine. */
export interface RouteServices {
  oms: Pick<OmsApi, "tryRequest">;
  engine: Pick<EngineClient, "createOrder" | "cancelOrder" | "replaceOrder" | "tradingEnabled">;
  fixedEngineAccount: string | null;
}

export async function routeOrderAction(s: RouteServices, action: OrderAction, options: RouteOptions = {}): Promise<ActionResult> {
  try {
    return s.engine.tradingEnabled() ? await engineRoute(s, action, options) : await omsRoute(s, action, options);
  } catch (e) {
    return fail(rejectionText(e));
  }
}

// ---- OMS route ------------------------------------------------------------------------

const isCancel = (name: string) => name === "cancel_single" || name === "cancel_multi";

function orderNumbers(action: OrderAction): string[] {
  const list = Array.isArray(action.orderNos) ? action.orderNos : [];
  return list.map((n) => (given(n) ? String(n).trim() : "")).filter((n) => n !== "");
}

async function omsRoute(s: RouteServices, action: OrderAction, options: RouteOptions): Promise<ActionResult> {
  const first = Array.isArray(action.orderNos) ? action.orderNos[0] : undefined;
  if (isCancel(action.action) && typeof first === "string" && first.startsWith(SIMULATED_PREFIX)) {
    return simulatedCancel(s, action, options);
  }
  const reply = await s.oms.tryRequest("POST", ORDER_ACTIONS_PATH, action);
  if (!reply.ok) return fail(reply.error || "Command failed");
  const body = isRecord(reply.body) ? reply.body : {};
  const receipt = body.receipt ?? body.commandReceipt ?? reply.body;
  return { ok: true, receipt: receipt as ActionReceipt };
}

// The simulated-cancel path takes one order at a time, so each number is sent and
// reported on its own; a number that fails never passes as cancelled.
async function simulatedCancel(s: RouteServices, action: OrderAction, options: RouteOptions): Promise<ActionResult> {
  const accountCode = present(options.accountCode) ? options.accountCode : action.accountCode;
  const results: OrderNoResult[] = [];
  for (const orderNo of orderNumbers(action)) {
    const reply = await s.oms.tryRequest("POST", SIMULATE_CANCEL_PATH, { accountCode, orderId: orderNo, pin: action.pin });
    results.push(reply.ok ? { orderNo, ok: true } : { orderNo, ok: false, error: reply.error || "Cancel failed" });
  }
  const receipt: ActionReceipt = {
    action: action.action,
    commands: results.map((r) => ({
      header: "SIMULATE_CANCEL",
      wire: r.orderNo,
      rawReply: r.ok ? "Simulated cancel accepted" : (r.error ?? "Cancel failed"),
      accepted: r.ok,
    })),
    exchangeRouted: false,
    routingMode: "simulated",
    results,
  };
  const failed = results.find((r) => !r.ok);
  return failed ? { ok: false, error: failed.error ?? "Cancel failed", receipt } : { ok: true, receipt };
}

// ---- engine route ---------------------------------------------------------------------

function engineAccount(s: RouteServices, action: OrderAction, options: RouteOptions): string | null {
  if (s.fixedEngineAccount !== null) return s.fixedEngineAccount;
  const draft = action.draft ?? {};
  for (const candidate of [options.accountCode, action.accountCode, draft.clientCode, draft.accountCode]) {
    if (candidate === undefined || candidate === null) continue;
    const text = String(candidate).trim();
    if (text !== "") return text;
  }
  return null;
}

function engineSide(side: unknown): "buy" | "sell" {
  const s = String(side ?? "").toLowerCase();
  return s === "sell" || s === "short" ? "sell" : "buy";
}

function engineTif(tif: unknown): "day" | "ioc" | "fok" {
  const t = String(tif ?? "day").toLowerCase();
  return t === "ioc" || t === "fok" ? t : "day";
}

/** A whole positive quantity (fractions cut toward zero), or null. */
function quantity(volume: unknown): number | null {
  if (volume === null || volume === undefined || typeof volume === "boolean") return null;
  const n = Math.trunc(Number(volume));
  return Number.isSafeInteger(n) && n > 0 ? n : null;
}

/** An engine order id: decimal digits only, so "", " ", "0x11" or "1e3" never become an order. */
function orderId(value: unknown): number | null {
  if (typeof value === "number") return Number.isSafeInteger(value) && value >= 0 ? value : null;
  if (typeof value !== "string") return null;
  const text = value.trim();
  if (!/^\d+$/.test(text)) return null;
  const n = Number(text);
  return Number.isSafeInteger(n) ? n : null;
}

function engineFailure(reply: EngineResult): ActionResult {
  const code = engineErrorCode(reply.body, reply.status);
  const body = isRecord(reply.body) ? reply.body : {};
  const error = isRecord(body.error) ? body.error : {};
  return {
    ok: false,
    error: engineCodeText(code) ?? (reply.error || "Command failed"),
    code,
    status: reply.status,
    body: reply.body,
    retryable: error.retryable === true || body.retryable === true,
  };
}

async function engineRoute(s: RouteServices, action: OrderAction, options: RouteOptions): Promise<ActionResult> {
  const account = engineAccount(s, action, options);
  if (account === null) return fail("No trading account available.");
  switch (action.action) {
    case "new_limit":
    case "new_market":
    case "pmex_new":
      return engineNewOrder(s, action, account);
    case "cancel_single":
    case "cancel_multi":
      return engineCancel(s, action, account);
    case "amend":
    case "change":
    case "replace":
      return engineReplace(s, action, account);
    default:
      return fail(`Unsupported engine action: ${action.action}`);
  }
}

async function engineNewOrder(s: RouteServices, action: OrderAction, account: string): Promise<ActionResult> {
  const draft = action.draft ?? {};
  const market = action.action === "new_market" || String(draft.orderClass ?? "").toUpperCase() === "MARKET";
  const qty = quantity(draft.volume);
  if (qty === null) return fail("Enter a valid volume.");
  const clientOrderNo = typeof draft.clientOrderNo === "string" && draft.clientOrderNo !== "" ? draft.clientOrderNo : "cl";
  const body: Record<string, unknown> = {
    command_id: newCommandId("cmd"),
    cl_ord_id: newClOrdId(clientOrderNo),
    account_id: account,
    symbol: String(draft.symbol ?? "")
      .trim()
      .toUpperCase(),
    side: engineSide(draft.side),
    qty,
    ord_type: market ? "market" : "limit",
    tif: engineTif(draft.timeInForce),
  };
  if (!market) {
    const ticks = priceToTicks(draft.price);
    if (ticks === null) return fail("Enter a valid limit price.");
    body.price_ticks = ticks;
  }
  const reply = await s.engine.createOrder(body);
  if (!reply.ok) return engineFailure(reply);
  const replyBody = isRecord(reply.body) ? reply.body : {};
  const id = replyBody.order_id ?? replyBody.orderId ?? null;
  return {
    ok: true,
    receipt: {
      action: action.action,
      routingMode: "engine",
      exchangeRouted: false,
      accepted: true,
      orderId: id,
      note: "Accepted by engine (not an exchange fill)",
      commands: [{ header: "NEW_ORDER", wire: String(body.command_id), rawReply: `201 order_id=${id ?? ""}`, accepted: true }],
    },
  };
}

async function engineCancel(s: RouteServices, action: OrderAction, account: string): Promise<ActionResult> {
  const numbers = orderNumbers(action);
  if (numbers.length === 0) return fail("No order selected.");
  const results: OrderNoResult[] = [];
  // One request at a time, in list order; a failure does not stop the rest.
  for (const orderNo of numbers) {
    const id = orderId(orderNo);
    if (id === null) {
      results.push({ orderNo, ok: false, error: "Invalid order id" });
      continue;
    }
    const reply = await s.engine.cancelOrder(id, { command_id: newCommandId("cxl"), account_id: account, order_id: id });
    if (reply.ok) results.push({ orderNo, ok: true });
    else results.push({ orderNo, ...engineFailure(reply) } as OrderNoResult);
  }
  const failed = results.find((r) => !r.ok);
  const receipt: ActionReceipt = {
    action: action.action,
    routingMode: "engine",
    results,
    commands: results.map((r) => ({
      header: "CANCEL",
      wire: r.orderNo,
      rawReply: r.ok ? "204" : (r.error ?? "Cancel failed"),
      accepted: r.ok,
    })),
  };
  return failed ? { ok: false, error: failed.error || "Cancel failed", receipt } : { ok: true, receipt };
}

async function engineReplace(s: RouteServices, action: OrderAction, account: string): Promise<ActionResult> {
  const chosen = [action.oldOrderNo, action.orderNo, action.orderId].find(present);
  const id = orderId(chosen);
  if (id === null) return fail("Exchange order number is required.");
  const draft = action.draft ?? {};
  const body: Record<string, unknown> = {
    command_id: newCommandId("rpl"),
    account_id: account,
    order_id: id,
    replacement_cl_ord_id: newClOrdId("r"),
  };
  if (present(draft.volume) && String(draft.volume).trim() !== "") {
    const qty = quantity(draft.volume);
    if (qty === null) return fail("Enter a valid volume.");
    body.qty = qty;
  }
  if (present(draft.price) && String(draft.price).trim() !== "") {
    const ticks = priceToTicks(draft.price);
    if (ticks === null) return fail("Enter a valid price.");
    body.price_ticks = ticks;
  }
  if (body.qty === undefined && body.price_ticks === undefined) return fail("Replace requires a new qty and/or price.");
  const reply = await s.engine.replaceOrder(id, body);
  if (!reply.ok) return engineFailure(reply);
  return {
    ok: true,
    receipt: {
      action: action.action,
      routingMode: "engine",
      orderId: id,
      commands: [{ header: "REPLACE", wire: String(body.command_id), rawReply: "204", accepted: true }],
    },
  };
}
