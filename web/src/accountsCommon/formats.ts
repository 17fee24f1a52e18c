// Money and count cells of the account, report and statement panels: a count of 0 shows
// as "0", and the ledger hides a zero debit or credit.
import { formatMoney, formatNumber, numberFormat, PAGE_LOCALE, shownSign } from "../format";
import { finiteNumber, nonZeroNumber, typedNumber } from "../services/values";

export const DASH = "—";

/** "₨ " and two decimals; "—" for no number; "₨ 0.00" for 0. */
export function money(value: unknown): string {
  return formatMoney(value);
}

/** The number with `digits` decimals, or "—". */
export function fixed(value: unknown, digits = 2): string {
  return formatNumber(value, digits);
}

const countFormat = numberFormat(PAGE_LOCALE, { maximumFractionDigits: 0 });

/** A count with digit grouping: "0" for 0 and for no number. */
export function count(value: unknown): string {
  return countFormat.format(finiteNumber(value) ?? 0);
}

/** P/L: a missing value counts as 0; class "up" at 0 or above, "down" below; "+" above 0 (zero has no sign). */
export function plCell(value: unknown): { value: string; className: string } {
  const n = finiteNumber(value) ?? 0;
  const sign = shownSign(n, 2);
  if (sign < 0) return { value: formatMoney(n), className: "down" };
  return { value: sign > 0 ? `+${formatMoney(n)}` : formatMoney(n), className: "up" };
}

/** Ledger debit and credit: money when a non-zero number, else "—". */
export function moneyIfNonZero(value: unknown): string {
  const n = nonZeroNumber(value);
  return n === undefined ? DASH : formatMoney(n);
}

/** The amount a form sends for its typed text: an empty field, and a text that is no number, give 0. */
export function typedAmount(text: string): number {
  return typedNumber(text) ?? 0;
}
