// One order for every list of engine orders, however it arrived: the newest first, as
// live orders are put in front. The engine numbers its orders upwards.
import { finiteNumber, isRecord } from "../services/values";

function orderNumber(row: unknown): number | null {
  return isRecord(row) ? (finiteNumber(row.order_id) ?? null) : null;
}

/** Highest order id first; rows without a usable id keep their order, after the rest. */
export function newestFirst<T>(rows: readonly T[]): T[] {
  const keyed = rows.map((row, at) => ({ row, at, id: orderNumber(row) }));
  keyed.sort((a, b) => {
    if (a.id !== null && b.id !== null && a.id !== b.id) return b.id - a.id;
    if ((a.id === null) !== (b.id === null)) return a.id === null ? 1 : -1;
    return a.at - b.at;
  });
  return keyed.map((k) => k.row);
}
