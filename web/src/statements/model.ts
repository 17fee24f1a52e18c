// The four statement reports: where their rows sit in an answer, their columns and how
// each row is shown.
import { firstText, fixed, money, textOrDash } from "../accountsCommon";
import { signClass } from "../quotes/kitHelpers";
import { given, listOf, recordOf, recordsOf, type JsonRecord } from "../services/values";
import { TABLE_STORAGE_KEYS, type ColumnDef, type TableRow } from "../table";

const alt = (i: number) => (i % 2 === 1 ? { rowClass: "row-alt" } : {});
const dashOr = (v: string | null) => v ?? "—";

/** The rows of a report answer: its list named after the report, else `rows`, else the first section's. */
export function reportRows(answer: unknown, activeTab: string): JsonRecord[] {
  const a = recordOf(answer);
  const sections = recordOf(a.extendedReport).sections;
  const firstSection = recordOf(listOf(sections)[0]);
  const value = a[activeTab] !== undefined ? a[activeTab] : a.rows !== undefined ? a.rows : firstSection.rows;
  return recordsOf(value);
}

const col = (key: string, label: string, width: number, minWidth: number, align?: "right"): ColumnDef =>
  align ? { key, label, width, minWidth, align } : { key, label, width, minWidth };

export const STATEMENT_COLUMNS: ColumnDef[] = [
  col("date", "Date", 110, 80),
  col("description", "Description", 260, 140),
  col("debit", "Debit", 110, 80, "right"),
  col("credit", "Credit", 110, 80, "right"),
  col("balance", "Balance", 120, 90, "right"),
];

export const TRADE_COLUMNS: ColumnDef[] = [
  col("name", "Name", 180, 120),
  col("account", "Account Code", 110, 80),
  col("scrip", "Scrip", 88, 64),
  col("volume", "Volume", 90, 64, "right"),
  col("price", "Price (Rs.)", 100, 72, "right"),
  col("pnl", "Profit / Loss", 110, 80, "right"),
];

export const ORDER_HISTORY_COLUMNS: ColumnDef[] = [
  col("scrip", "Scrip", 88, 64),
  col("qty", "Quantity", 90, 64, "right"),
  col("gross", "Gross Rate", 100, 72, "right"),
  col("net", "Net Amount", 110, 80, "right"),
  col("type", "Type", 72, 56),
  col("settlement", "Settlement Type", 120, 90),
  col("execDate", "Execution Date", 120, 90),
  col("clearDate", "Clearing Date", 120, 90),
  col("description", "Description", 180, 100),
];

export const WITHDRAWAL_COLUMNS: ColumnDef[] = [
  col("requested", "Requested Date", 120, 90),
  col("requestedAmt", "Amount Requested", 130, 100, "right"),
  col("approvedAmt", "Amount Approved", 130, 100, "right"),
  col("mode", "Withdrawal Mode", 140, 100),
  col("comments", "Comments", 200, 120),
  col("status", "Status", 100, 72),
];

const or = (a: unknown, b: unknown) => (given(a) ? a : b);

export function statementRows(rows: JsonRecord[]): TableRow[] {
  return rows.map((r, i) => ({
    id: `${firstText(r.date) ?? ""}-${i}`,
    ...alt(i),
    date: textOrDash(or(r.date, "")),
    description: textOrDash(or(r.description, "")),
    debit: money(r.debit),
    credit: money(r.credit),
    balance: money(r.balance),
  }));
}

function symbolId(r: JsonRecord, i: number): string {
  return firstText(r.id) ?? `${firstText(r.symbol, r.scrip) ?? ""}-${i}`;
}

export function tradeRows(rows: JsonRecord[], selectedAccount: string | null): TableRow[] {
  return rows.map((r, i) => {
    const pnl = r.pnl ?? r.profitLoss ?? r["Profit / Loss"];
    return {
      id: symbolId(r, i),
      ...alt(i),
      name: dashOr(firstText(r.name, r.accountName, r.clientName)),
      account: dashOr(firstText(r.accountCode, r.account, selectedAccount)),
      scrip: dashOr(firstText(r.symbol, r.scrip)),
      volume: fixed(or(r.volume, r.quantity), 0),
      price: fixed(or(r.price, r.last), 2),
      cells: { pnl: { value: money(pnl), className: signClass(pnl) || undefined } },
    };
  });
}

export function orderHistoryRows(rows: JsonRecord[]): TableRow[] {
  return rows.map((r, i) => ({
    id: symbolId(r, i),
    ...alt(i),
    scrip: dashOr(firstText(r.symbol, r.scrip)),
    qty: fixed(or(r.quantity, r.volume), 0),
    gross: fixed(or(r.grossRate, r.price), 2),
    net: money(or(r.netAmount, r.value)),
    type: dashOr(firstText(r.type, r.side)),
    settlement: firstText(r.settlementType, r.settlement) ?? "REG",
    execDate: dashOr(firstText(r.executionDate, r.tradeTime, r.createdAt)),
    clearDate: dashOr(firstText(r.clearingDate, r.settlementDate)),
    description: dashOr(firstText(r.description, r.status)),
  }));
}

export function withdrawalRows(rows: JsonRecord[]): TableRow[] {
  return rows.map((r, i) => ({
    id: firstText(r.id) ?? String(i),
    ...alt(i),
    requested: dashOr(firstText(r.requestedDate, r.date)),
    requestedAmt: money(or(r.amountRequested, r.amount)),
    approvedAmt: money(or(r.amountApproved, r.approved)),
    mode: dashOr(firstText(r.withdrawalMode, r.mode)),
    comments: dashOr(firstText(r.comments, r.comment)),
    status: dashOr(firstText(r.status)),
  }));
}

export type StatementKind = "dailyTradeReport" | "accountStatement" | "orderHistory" | "cashWithdrawalStatement";

export interface StatementConfig {
  kind: StatementKind;
  activeTab: string;
  columns: ColumnDef[];
  storageKey: string;
}

export const STATEMENTS: Record<StatementKind, StatementConfig> = {
  dailyTradeReport: {
    kind: "dailyTradeReport",
    activeTab: "tradeLog",
    columns: TRADE_COLUMNS,
    storageKey: TABLE_STORAGE_KEYS.dailyTradeReport,
  },
  accountStatement: {
    kind: "accountStatement",
    activeTab: "statement",
    columns: STATEMENT_COLUMNS,
    storageKey: TABLE_STORAGE_KEYS.accountStatement,
  },
  orderHistory: {
    kind: "orderHistory",
    activeTab: "orderHistory",
    columns: ORDER_HISTORY_COLUMNS,
    storageKey: TABLE_STORAGE_KEYS.orderHistory,
  },
  cashWithdrawalStatement: {
    kind: "cashWithdrawalStatement",
    activeTab: "withdrawalStatement",
    columns: WITHDRAWAL_COLUMNS,
    storageKey: TABLE_STORAGE_KEYS.cashWithdrawalStatement,
  },
};

/** The outcome line of an export. */
export function exportOutcome(result: unknown): { ok: boolean; text: string } {
  const r = recordOf(result);
  if (r.ok === true) return { ok: true, text: `Export ready: ${firstText(r.filename) ?? "file"}` };
  return { ok: false, text: firstText(r.error) ?? "Export failed" };
}
