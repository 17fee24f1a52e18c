// What each order window checks before sending, in its order, and the order action it
// builds. Kept apart from the views so the rules can be read and tested as tables.
import { buildOrderDraft, type OrderAction } from "../services";
import { UAT_ACCOUNT_ID, UAT_CLIENT_CODE } from "../uat";
import { SIDE_WORDS, type SideKey } from "./watchSelection";

/** The engine's test accounts that the account hint lists: UAT's and one more of its form. */
export const ENGINE_TEST_ACCOUNTS = [UAT_ACCOUNT_ID, "account-2"];

export type Checked = { error: string } | { action: OrderAction; options: { accountCode: string | null } };

const blank = (v: unknown) => v === undefined || v === null || String(v).trim() === "";
/** Empty, not a number, or not above 0. */
const notPositive = (v: unknown) => blank(v) || !(Number(v) > 0);
/** The engine takes whole shares and would cut 12.5 down to 12 unseen. */
export const WHOLE_SHARES_TEXT = "Volume must be a whole number of shares.";
const notWhole = (v: unknown) => !Number.isInteger(Number(v));
/** The Order Ticket sends a PIN only where one is required. */
const pinOf = (pin: string, needsPin: boolean) => (needsPin && pin.trim() !== "" ? pin.trim() : undefined);
/** The other windows send whatever PIN was typed; the router keeps it from the engine. */
const typedPin = (pin: string) => (pin.trim() !== "" ? pin.trim() : undefined);

function withPin(action: OrderAction, pin: string | undefined): OrderAction {
  if (pin === undefined) delete action.pin;
  return action;
}

// ---- Order Ticket ----------------------------------------------------------------------

export interface TicketInput {
  symbol: string;
  side: SideKey;
  orderClass: "LIMIT" | "MARKET";
  price: string;
  volume: string;
  timeInForce: string;
  pin: string;
  market: string;
  account: string | null;
  /** Outside design mode and UAT a PIN is required and sent. */
  needsPin: boolean;
}

export function checkTicket(t: TicketInput): Checked {
  if (blank(t.symbol)) return { error: "Symbol is required." };
  if (notPositive(t.volume)) return { error: "Enter a valid volume." };
  if (notWhole(t.volume)) return { error: WHOLE_SHARES_TEXT };
  if (t.orderClass === "LIMIT" && notPositive(t.price)) return { error: "Enter a valid limit price." };
  if (blank(t.account)) return { error: "No trading account available." };
  if (t.needsPin && t.pin.trim() === "") return { error: "Trading PIN is required for live order submission." };
  const name = t.market === "PMEX" ? "pmex_new" : t.orderClass === "LIMIT" ? "new_limit" : "new_market";
  const action: OrderAction = {
    action: name,
    confirmText: "YES",
    draft: buildOrderDraft({
      clientCode: t.account,
      symbol: t.symbol,
      side: t.side,
      orderClass: t.orderClass,
      price: t.price,
      volume: t.volume,
      timeInForce: t.timeInForce,
    }),
    pin: pinOf(t.pin, t.needsPin),
    marketCode: t.market,
  };
  return { action: withPin(action, pinOf(t.pin, t.needsPin)), options: { accountCode: t.account } };
}

export interface RouteAnswer {
  ok: boolean;
  error?: string;
  code?: string | null;
  receipt?: { note?: unknown } | null;
}

export function ticketResultText(t: Pick<TicketInput, "side" | "orderClass" | "symbol" | "account">, r: RouteAnswer): string {
  if (r.ok) {
    const note = r.receipt && typeof r.receipt.note === "string" && r.receipt.note !== "" ? ` ${r.receipt.note}.` : "";
    return `${SIDE_WORDS[t.side]} ${t.orderClass === "MARKET" ? "market" : "limit"} order accepted for ${t.symbol}.${note}`;
  }
  const error = r.error || "Order failed.";
  const unauthorised = r.code === "account_not_authorized" || error.toLowerCase().includes("account_not_authorized");
  if (!unauthorised) return error;
  return (
    `${error} Engine rejected account_id "${t.account ?? ""}". load_test currently accepts ` +
    `${ENGINE_TEST_ACCOUNTS.join(" / ")} (not ${UAT_CLIENT_CODE}).`
  );
}

// ---- Bunch Order -----------------------------------------------------------------------

export interface BunchLeg {
  id: string;
  symbol: string;
  side: SideKey;
  orderClass: "LIMIT" | "MARKET";
  price: string;
  volume: string;
}

export function newLegId(): string {
  const random = Math.random().toString(36).slice(2, 7).padEnd(5, "0");
  return `row-${Date.now()}-${random}`;
}

export function newLeg(fields: Partial<BunchLeg> = {}): BunchLeg {
  return { id: newLegId(), symbol: "", side: "BUY", orderClass: "LIMIT", price: "", volume: "", ...fields };
}

export interface BunchInput {
  legs: BunchLeg[];
  market: string;
  pin: string;
  accountCode: string | null;
  clientCode: string | null;
  needsPin: boolean;
}

export function checkBunch(b: BunchInput): Checked {
  for (const [i, leg] of b.legs.entries()) {
    const n = i + 1;
    if (blank(leg.symbol)) return { error: `Row ${n}: symbol is required.` };
    if (notPositive(leg.volume)) return { error: `Row ${n}: enter a valid volume.` };
    if (leg.orderClass === "LIMIT" && notPositive(leg.price)) return { error: `Row ${n}: enter a valid limit price.` };
  }
  if (blank(b.accountCode) && blank(b.clientCode)) return { error: "No trading account available." };
  if (b.needsPin && b.pin.trim() === "") return { error: "Trading PIN is required." };
  const clientCode = blank(b.clientCode) ? b.accountCode : b.clientCode;
  const action: OrderAction = {
    action: "basket",
    confirmText: "YES",
    drafts: b.legs.map((leg) =>
      buildOrderDraft({
        clientCode,
        symbol: leg.symbol,
        side: leg.side,
        orderClass: leg.orderClass,
        price: leg.price,
        volume: leg.volume,
        timeInForce: "DAY",
      }),
    ),
    pin: typedPin(b.pin),
    marketCode: b.market,
  };
  return { action: withPin(action, typedPin(b.pin)), options: { accountCode: b.accountCode } };
}

// ---- Change Order ----------------------------------------------------------------------

/** What the Change Order window's fields hold. */
export interface ChangeForm {
  orderNo: string;
  symbol: string;
  side: SideKey;
  price: string;
  volume: string;
  market: string;
  pin: string;
}

export interface ChangeInput extends ChangeForm {
  accountCode: string | null;
  clientCode: string | null;
  needsPin: boolean;
}

export function checkChange(c: ChangeInput): Checked {
  if (blank(c.orderNo)) return { error: "Exchange order number is required." };
  if (blank(c.symbol)) return { error: "Symbol is required." };
  if (notPositive(c.volume)) return { error: "Enter a valid volume." };
  if (notWhole(c.volume)) return { error: WHOLE_SHARES_TEXT };
  if (notPositive(c.price)) return { error: "Enter a valid limit price." };
  if (blank(c.accountCode) && blank(c.clientCode)) return { error: "No trading account available." };
  if (c.needsPin && c.pin.trim() === "") return { error: "Trading PIN is required." };
  const action: OrderAction = {
    action: "amend",
    confirmText: "YES",
    pin: typedPin(c.pin),
    oldOrderNo: c.orderNo.trim(),
    draft: buildOrderDraft({
      clientCode: blank(c.clientCode) ? c.accountCode : c.clientCode,
      symbol: c.symbol,
      side: c.side,
      orderClass: "LIMIT",
      price: c.price,
      volume: c.volume,
    }),
    marketCode: c.market,
  };
  return { action: withPin(action, typedPin(c.pin)), options: { accountCode: c.accountCode } };
}

// ---- Cancel Order ----------------------------------------------------------------------

/** The ticked numbers, then the typed ones (split at commas, semicolons and blanks), once each. */
export function cancelNumbers(ticked: readonly string[], typed: string): string[] {
  const all = [...ticked, ...typed.split(/[,;\s]+/)].map((n) => n.trim()).filter((n) => n !== "");
  return [...new Set(all)];
}

export interface CancelInput {
  ticked: readonly string[];
  typed: string;
  pin: string;
  accountCode: string | null;
  clientCode: string | null;
  needsPin: boolean;
}

export function checkCancel(c: CancelInput): Checked {
  const orderNos = cancelNumbers(c.ticked, c.typed);
  if (orderNos.length === 0) return { error: "Select or enter at least one exchange order number." };
  if (blank(c.accountCode) && blank(c.clientCode)) return { error: "No trading account available." };
  if (c.needsPin && c.pin.trim() === "") return { error: "Trading PIN is required." };
  const action: OrderAction = { action: "cancel_multi", confirmText: "YES", pin: typedPin(c.pin), orderNos };
  return { action: withPin(action, typedPin(c.pin)), options: { accountCode: c.accountCode } };
}
