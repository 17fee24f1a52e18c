// Display helpers shared by every view: money in rupees and Pakistani English grouping
// (the Pakistan clock is in clock.ts). The locale is always passed: a web view started
// with LANG=C has a default locale without digit grouping.
import { finiteNumber } from "../services/values";
import { localeDateTime, localeNumber, numberFormat } from "./intl";

export const PAGE_LOCALE = "en-PK";
export const PK_TIME_ZONE = "Asia/Karachi";

const DASH = "—";

// Zero has no sign: a figure that rounds to zero at the digits shown prints neither "-"
// nor "+", so a change of -0.001 reads "0.00" and not "-0.00".
function fixed(digits: number): Intl.NumberFormat {
  return numberFormat(PAGE_LOCALE, { minimumFractionDigits: digits, maximumFractionDigits: digits, signDisplay: "negative" });
}

function signedFixed(digits: number): Intl.NumberFormat {
  return numberFormat(PAGE_LOCALE, { minimumFractionDigits: digits, maximumFractionDigits: digits, signDisplay: "exceptZero" });
}

// Older engines accept only 0..20 fraction digits; anything else would throw inside a render.
const safeDigits = (digits: number) => (Number.isInteger(digits) ? Math.min(Math.max(digits, 0), 20) : 2);

// An empty field, a boolean or a list from a peer is no figure: it shows the dash, never
// "0.00" or "1.00".
export function formatMoney(value: unknown): string {
  const n = finiteNumber(value);
  return n === undefined ? DASH : `₨ ${fixed(2).format(n)}`;
}

export function formatNumber(value: unknown, digits = 2): string {
  const n = finiteNumber(value);
  if (n === undefined) return DASH;
  return fixed(safeDigits(digits)).format(n);
}

/** "+" before a figure that is positive as shown, "-" before a negative one, no sign on zero; "—" for no number. */
export function formatSigned(value: unknown, digits = 2): string {
  const n = finiteNumber(value);
  if (n === undefined) return DASH;
  return signedFixed(safeDigits(digits)).format(n);
}

/** The sign of the figure as shown with `digits` decimals: 1, -1, or 0 for zero and no number. */
export function shownSign(value: unknown, digits = 2): 1 | -1 | 0 {
  const n = finiteNumber(value);
  if (n === undefined) return 0;
  for (const part of signedFixed(safeDigits(digits)).formatToParts(n)) {
    if (part.type === "plusSign") return 1;
    if (part.type === "minusSign") return -1;
  }
  return 0;
}

/** `toFixed` (no grouping) without the sign of a figure that rounds to zero. */
export function plainFixed(value: number, digits = 2): string {
  const text = value.toFixed(safeDigits(digits));
  return /^-0(\.0*)?$/.test(text) ? text.slice(1) : text;
}

let chosen: { key: string; locale: string } | undefined;

/** The user's own locale for counts and dates, when the web view names a usable one. */
export function userLocale(): string {
  const candidates = typeof navigator !== "undefined" ? [...(navigator.languages ?? []), navigator.language] : [];
  // Checking a tag looks the locale up: do it once per list of languages the view names.
  const key = candidates.join(",");
  if (chosen?.key === key) return chosen.locale;
  chosen = { key, locale: firstSupported(candidates) };
  return chosen.locale;
}

function firstSupported(candidates: readonly string[]): string {
  try {
    for (const tag of candidates) {
      if (tag && Intl.NumberFormat.supportedLocalesOf(tag).length > 0) return tag;
    }
  } catch {
    // An odd tag: fall through to the page's locale.
  }
  return PAGE_LOCALE;
}

export function formatCount(value: unknown): string {
  // Anything falsy (0, empty, null) shows the dash, as does anything that is no number.
  const n = value ? finiteNumber(value) : undefined;
  return n === undefined ? DASH : localeNumber(n, userLocale());
}

export function errorText(error: unknown): string {
  if (error !== null && typeof error === "object" && "message" in error) {
    const message = (error as { message?: unknown }).message;
    if (typeof message === "string" && message !== "") return message;
  }
  return String(error);
}

/** Seconds since 1970 as a date and time in the user's locale. */
export function formatEpochSeconds(seconds: unknown): string {
  const n = finiteNumber(seconds);
  if (n === undefined) return DASH;
  const d = new Date(n * 1000);
  if (Number.isNaN(d.getTime())) return DASH;
  return localeDateTime(d, userLocale());
}
