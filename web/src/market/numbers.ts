// Rounding of market prices.

/** Rounded to the nearest 0.0001, still a number. */
export function round4(value: number): number {
  const r = Math.round(value * 10_000) / 10_000;
  // Keeps -0 out of the rows: it would print as "-0.00".
  return r === 0 ? 0 : r;
}
