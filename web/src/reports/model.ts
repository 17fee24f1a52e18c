// Report types, the rows of a report answer and the texts of an export's outcome.
import { cellText } from "../accountsCommon";
import type { OmsDownloadResult } from "../services";
import { isRecord } from "../services/values";
import type { Flash } from "../table";

export const REPORT_TYPES: readonly { value: string; label: string }[] = [
  { value: "statement", label: "Statement" },
  { value: "portfolio", label: "Portfolio" },
  { value: "orderHistory", label: "Order history" },
  { value: "tradeLog", label: "Trade log" },
  { value: "activityLog", label: "Activity" },
  { value: "withdrawalStatement", label: "Withdrawals" },
  { value: "fundTransferStatement", label: "Fund transfers" },
  { value: "holdingsPositions", label: "Holdings / positions" },
  { value: "cashLedgerHistory", label: "Cash ledger" },
];

export const ROW_LIMIT = 80;
export const COLUMN_LIMIT = 8;
export const JSON_LIMIT = 6000;

const arrayOr = (value: unknown): unknown[] | null => (Array.isArray(value) ? value : null);

/** Sections first, then the type's own list, `rows`, `statement`; a non-list is no rows. */
export function reportRows(answer: unknown, reportType: string): unknown[] {
  const a = isRecord(answer) ? answer : {};
  const extended = isRecord(a.extendedReport) ? a.extendedReport : null;
  if (extended && Array.isArray(extended.sections)) {
    return extended.sections.flatMap((s) => (isRecord(s) && Array.isArray(s.rows) ? s.rows : []));
  }
  for (const key of [reportType, "rows", "statement"]) {
    if (key in a) return arrayOr(a[key]) ?? [];
  }
  return [];
}

export function reportColumns(rows: readonly unknown[]): string[] {
  const first = rows[0];
  return isRecord(first) ? Object.keys(first).slice(0, COLUMN_LIMIT) : [];
}

/** A table cell: empty for nothing, JSON for nested values. */
export function reportCell(row: unknown, key: string): string {
  const value = isRecord(row) ? row[key] : undefined;
  return value === null || value === undefined ? "" : cellText(value);
}

export function accessLine(access: { ok: boolean; error?: string | null }, answer: unknown, rowCount: number): string {
  if (!access.ok) return `Access check: ${access.error || "n/a"}`;
  const a = isRecord(answer) ? answer : {};
  const source = a.source === null || a.source === undefined || a.source === "" ? "—" : cellText(a.source);
  const pagination = isRecord(a.pagination) ? a.pagination : {};
  const total = pagination.totalRows ?? rowCount;
  return `Access ok · source ${source} · rows ${cellText(total)}`;
}

export function exportFlash(result: OmsDownloadResult): Flash {
  if (!result.ok) return { ok: false, text: result.error || `Export failed (${result.status})` };
  const b64 = typeof result.base64 === "string" ? result.base64 : "";
  return {
    ok: true,
    text: `Export ready (${result.contentType || "file"}) — ${result.filename || "download"} (${b64.length} b64 chars). Save UI not wired; binary received.`,
  };
}
