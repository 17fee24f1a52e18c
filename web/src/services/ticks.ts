// Prices travel to and from the engine as integer ticks of 1/10,000.
import { finiteNumber } from "./values";

export const TICKS_PER_UNIT = 10_000;

/** Integer ticks of a positive price, or null when there is no such price. */
export function priceToTicks(price: unknown): number | null {
  const n = finiteNumber(price);
  if (n === undefined || n <= 0) return null;
  // toPrecision absorbs the binary error of the product (1.00005 * 10000 = 10000.499…),
  // so a decimal half rounds upward as written.
  const ticks = Math.round(Number((n * TICKS_PER_UNIT).toPrecision(15)));
  // A price that rounds to no tick at all, or past exact integers, is no usable price.
  if (ticks < 1 || !Number.isSafeInteger(ticks)) return null;
  return ticks;
}

/** Ticks as a price with two decimals; "—" for nothing or a non-number. */
export function ticksToDisplay(ticks: unknown): string {
  if (typeof ticks !== "number" || !Number.isFinite(ticks)) return "—";
  return (ticks / TICKS_PER_UNIT).toFixed(2);
}
