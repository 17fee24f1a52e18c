// The Accounts panel's data: what each call returns as the tabs read it, and the rows of
// its tables.
import { cellText, DASH, firstText, fixed, money, moneyIfNonZero, plCell, textOrDash } from "../accountsCommon";
import type { AccountRecord } from "../services";
import { given, isRecord, present, recordOf, recordsOf, type JsonRecord } from "../services/values";
import type { TableRow } from "../table";

export const TABS = [
  ["summary", "Summary"],
  ["positions", "Positions"],
  ["requests", "Requests"],
  ["actions", "Actions"],
] as const;

export type AccountsTab = (typeof TABS)[number][0];

export interface RequestsData {
  listError: string | null;
  requests: JsonRecord[];
  history: JsonRecord[];
}

export interface ActionsData {
  contextError: string | null;
  context: JsonRecord;
}

export interface AccountsData {
  accounts: AccountRecord[];
  code: string | null;
  summary: JsonRecord;
  holdings: JsonRecord[];
  positions: JsonRecord[];
  ledger: JsonRecord[];
  tabData: RequestsData | ActionsData | null;
}

export function detailParts(answer: unknown): Pick<AccountsData, "summary" | "holdings" | "positions" | "ledger"> {
  const top = recordOf(answer);
  const detail = isRecord(top.detail) ? top.detail : top;
  return {
    summary: recordOf(detail.summary),
    holdings: recordsOf(detail.holdings),
    positions: recordsOf(detail.openPositions),
    ledger: recordsOf(detail.ledger).slice(0, 40),
  };
}

function firstList(body: unknown, keys: string[], selfWhenArray: boolean): JsonRecord[] {
  const b = recordOf(body);
  for (const k of keys) {
    if (given(b[k])) return recordsOf(b[k]);
  }
  return selfWhenArray ? recordsOf(body) : [];
}

export const requestsOf = (body: unknown) => firstList(body, ["requests", "items", "data"], true);
export const historyOf = (body: unknown) => firstList(body, ["history", "items", "requests"], false).slice(0, 40);

export function contextOf(body: unknown): JsonRecord {
  const b = recordOf(body);
  if (isRecord(b.context)) return b.context;
  if (isRecord(b.data)) return b.data;
  return b;
}

const alt = (i: number) => (i % 2 === 1 ? { rowClass: "row-alt" } : {});

export function holdingRows(holdings: JsonRecord[]): TableRow[] {
  return holdings.map((h, i) => ({
    id: i,
    ...alt(i),
    symbol: textOrDash(h.symbol),
    qty: fixed(h.quantity, 0),
    avg: fixed(h.avgCost, 2),
    last: fixed(h.last, 2),
    value: money(h.marketValue),
    cells: { pnl: plCell(h.pnl) },
  }));
}

export function positionRows(positions: JsonRecord[]): TableRow[] {
  return positions.map((p, i) => ({
    id: i,
    ...alt(i),
    symbol: textOrDash(p.symbol),
    market: textOrDash(p.market),
    qty: fixed(p.quantity, 0),
    avg: fixed(p.avgPrice, 2),
    last: fixed(p.last, 2),
    cells: { pnl: plCell(p.pnl) },
  }));
}

export function ledgerRows(ledger: JsonRecord[]): TableRow[] {
  return ledger.map((l, i) => ({
    id: i,
    ...alt(i),
    date: present(l.date) ? cellText(l.date).slice(0, 10) : DASH,
    description: textOrDash(l.description),
    debit: moneyIfNonZero(l.debit),
    credit: moneyIfNonZero(l.credit),
    balance: money(l.balance),
  }));
}

/** The request's id as text, or "" when it has none (then it cannot be cancelled). */
export function requestId(r: JsonRecord): string {
  return firstText(r.requestId, r.id) ?? "";
}

export function requestType(r: JsonRecord, withAction: boolean): string {
  return firstText(r.type, r.requestType, withAction ? r.action : undefined) ?? DASH;
}

export function historyWhen(r: JsonRecord): string {
  const t = firstText(r.createdAt, r.date);
  return t === null ? DASH : t.slice(0, 19);
}

// ---- request context of the actions tab

export interface Option {
  value: string;
  label: string;
}

export function branchOptions(context: JsonRecord): Option[] {
  const raw = Array.isArray(context.branches)
    ? context.branches
    : Array.isArray(context.branchPickupOptions)
      ? context.branchPickupOptions
      : [];
  return raw.map((b) => {
    if (isRecord(b)) {
      return { value: firstText(b.code, b.name) ?? "", label: firstText(b.name, b.label, b.code) ?? "" };
    }
    const text = cellText(b);
    return { value: text, label: text };
  });
}

export function bankOptions(context: JsonRecord): Option[] {
  return recordsOf(context.bankAccounts).map((b) => ({
    value: firstText(b.bankRef) ?? "",
    label: `${firstText(b.bankName) ?? ""} ${firstText(b.maskedAccountNumber) ?? ""}`,
  }));
}

export function pmexOptions(context: JsonRecord): Option[] {
  return recordsOf(context.pmexAccounts).map((p) => {
    const code = firstText(p.accountCode) ?? "";
    return { value: code, label: `${code} (${money(p.availableAmount)})` };
  });
}

export function deliveryOptions(context: JsonRecord, holdings: JsonRecord[]): Option[] {
  const eligible = Array.isArray(context.markDeliveryEligible)
    ? recordsOf(context.markDeliveryEligible)
    : Array.isArray(context.eligibleHoldings)
      ? recordsOf(context.eligibleHoldings)
      : [];
  if (eligible.length > 0) {
    return eligible.map((e) => {
      const symbol = firstText(e.symbol) ?? "";
      const qty = given(e.availableQty) ? e.availableQty : e.settledQty;
      return { value: symbol, label: `${symbol} (avail ${fixed(qty, 0)})` };
    });
  }
  return holdings.map((h) => {
    const symbol = firstText(h.symbol) ?? "";
    return { value: symbol, label: symbol };
  });
}

/** "Submitted · sim · ok" style outcome of a request form. */
export function outcome(prefix: string, answer: unknown, withId = true): string {
  const a = recordOf(answer);
  const source = firstText(a.source) ?? "sim";
  const id = withId ? (firstText(a.requestId, recordOf(a.data).requestId) ?? "ok") : "ok";
  return `${prefix} · ${source} · ${id}`;
}
