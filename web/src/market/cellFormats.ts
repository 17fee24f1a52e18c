// Number cells of the market panels. A value counts as a number only when it really is
// one (a number, or a non-blank numeric text): blanks, booleans and junk show the dash.
import { formatCount, formatNumber, formatSigned } from "../format";
import { finiteNumber, textOf } from "../services/values";

export const DASH = "—";

/** Two decimals in the page's locale, or the dash. */
export function price2(value: unknown): string {
  const n = finiteNumber(value);
  return n === undefined ? DASH : formatNumber(n, 2);
}

/** Digit grouping; the dash for 0 or no number. */
export function volume(value: unknown): string {
  const n = finiteNumber(value);
  return n === undefined || n === 0 ? DASH : formatCount(n);
}

/** Digit grouping; "0" for 0 or no number (board and reference-data cells). */
export function volumeOrZero(value: unknown): string {
  const n = finiteNumber(value);
  return n === undefined || n === 0 ? "0" : formatCount(n);
}

/** Two decimals followed by " %", or the dash alone. */
export function percent(value: unknown): string {
  const n = finiteNumber(value);
  return n === undefined ? DASH : `${formatNumber(n, 2)} %`;
}

/** "+" before a positive value, two decimals, or the dash; zero has no sign. */
export function signed2(value: unknown): string {
  const n = finiteNumber(value);
  return n === undefined ? DASH : formatSigned(n, 2);
}

/** A text as shown, or the dash when absent or empty. */
export function textOrDash(value: unknown): string {
  return textOf(value) ?? DASH;
}
