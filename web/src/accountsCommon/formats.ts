// Money and count cells of the account, report and statement panels. Unlike the page's
// generic helpers, an empty text or a boolean is "no number" ("—"), and a count of 0
// shows as "0".
import { formatMoney, formatNumber, numberFormat, PAGE_LOCALE, shownSign } from "../format";

export const DASH = "—";

/** The value as a finite number, or null for absent, blank, boolean or junk values. */
export function numberOf(value: unknown): number | null {
  if (typeof value === "number") return Number.isFinite(value) ? value : null;
  if (typeof value === "string") {
    if (value.trim() === "") return null;
    const n = Number(value);
    return Number.isFinite(n) ? n : null;
  }
  return null;
}

/** "₨ " and two decimals; "—" for no number; "₨ 0.00" for 0. */
export function money(value: unknown): string {
  const n = numberOf(value);
  return n === null ? DASH : formatMoney(n);
}

/** The number with `digits` decimals, or "—". */
export function fixed(value: unknown, digits = 2): string {
  const n = numberOf(value);
  return n === null ? DASH : formatNumber(n, digits);
}

const countFormat = numberFormat(PAGE_LOCALE, { maximumFractionDigits: 0 });

/** A count with digit grouping: "0" for 0 and for no number. */
export function count(value: unknown): string {
  const n = numberOf(value);
  return countFormat.format(n === null ? 0 : n);
}

/** P/L: a missing value counts as 0; class "up" at 0 or above, "down" below; "+" above 0 (zero has no sign). */
export function plCell(value: unknown): { value: string; className: string } {
  const n = numberOf(value) ?? 0;
  const sign = shownSign(n, 2);
  if (sign < 0) return { value: formatMoney(n), className: "down" };
  return { value: sign > 0 ? `+${formatMoney(n)}` : formatMoney(n), className: "up" };
}

/** Ledger debit and credit: money when a non-zero number, else "—". */
export function moneyIfNonZero(value: unknown): string {
  const n = numberOf(value);
  return n === null || n === 0 ? DASH : formatMoney(n);
}

/** The typed text of a number field as a number: an empty field gives 0. */
export function typedNumber(text: string): number {
  const n = Number(text.trim() === "" ? 0 : text);
  return Number.isFinite(n) ? n : 0;
}
