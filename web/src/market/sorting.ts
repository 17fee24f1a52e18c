// Numeric ordering for market lists: rows whose field is missing or not a number go last,
// in either direction, keeping their original order among themselves.
import { finiteNumber } from "../services/values";

export type SortDirection = "asc" | "desc";

export function sortByNumber<T>(rows: readonly T[], read: (row: T) => unknown, direction: SortDirection): T[] {
  const keyed = rows.map((row, index) => ({ row, index, n: finiteNumber(read(row)) }));
  keyed.sort((a, b) => {
    if (a.n === undefined || b.n === undefined) {
      if (a.n === b.n) return a.index - b.index;
      return a.n === undefined ? 1 : -1;
    }
    const d = direction === "asc" ? a.n - b.n : b.n - a.n;
    return d !== 0 ? d : a.index - b.index;
  });
  return keyed.map((k) => k.row);
}
