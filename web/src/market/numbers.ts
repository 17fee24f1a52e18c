// Number readers for loosely typed peer messages: a value a peer sends is a number only
// when it really is one, so no NaN (and no boolean or list coerced to a number) reaches a row.

/** The value as a finite number, or undefined. Accepts numbers and non-blank numeric texts. */
export function finiteNumber(value: unknown): number | undefined {
  if (typeof value === "number") return Number.isFinite(value) ? value : undefined;
  if (typeof value === "string") {
    if (value.trim() === "") return undefined;
    const n = Number(value);
    return Number.isFinite(n) ? n : undefined;
  }
  return undefined;
}

/** Rounded to the nearest 0.0001, still a number. */
export function round4(value: number): number {
  const r = Math.round(value * 10_000) / 10_000;
  // Keeps -0 out of the rows: it would print as "-0.00".
  return r === 0 ? 0 : r;
}

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}
