// Readers for the gateway's loosely typed MetaTrader 5 records.
import { localeDateTime, plainFixed } from "../format";
import { finiteNumber, firstPresent, isRecord, present, type JsonRecord } from "../services/values";

export type Row = JsonRecord;

const LIST_KEYS = ["items", "positions", "orders", "deals", "rates"] as const;

/** The rows of an answer: the answer itself when it is a list, else its first list member. */
export function listOf(answer: unknown, keys: readonly string[] = LIST_KEYS): Row[] {
  if (Array.isArray(answer)) return answer.filter(isRecord);
  if (!isRecord(answer)) return [];
  for (const key of keys) {
    if (answer[key] !== undefined) return Array.isArray(answer[key]) ? (answer[key] as unknown[]).filter(isRecord) : [];
  }
  return [];
}

export function symbolName(record: unknown): string {
  if (!isRecord(record)) return "";
  return String(firstPresent(record.name, record.symbol) ?? "");
}

/** The first named member that is present, else undefined. */
export function firstValue(row: Row | null | undefined, keys: readonly string[]): unknown {
  if (!row) return undefined;
  return firstPresent(...keys.map((key) => row[key]));
}

export function firstText(row: Row | null | undefined, keys: readonly string[]): string {
  const v = firstValue(row, keys);
  return v === undefined ? "—" : String(v);
}

export function formatFixed(value: unknown, decimals = 2): string {
  const n = finiteNumber(value);
  return n === undefined ? "—" : plainFixed(n, decimals);
}

// Gateway times come as epoch seconds, epoch milliseconds or date texts. Below this a
// number is seconds: 1e11 s lies in the year 5138, 1e11 ms in 1973.
const SECONDS_BELOW = 1e11;

/** Milliseconds since 1970 for any gateway time, or null when it is none. */
export function gatewayTimeMs(value: unknown): number | null {
  if (!present(value)) return null;
  const numeric = typeof value === "number" ? value : /^\s*\d+(\.\d+)?\s*$/.test(String(value)) ? Number(value) : null;
  if (numeric !== null) {
    if (!Number.isFinite(numeric)) return null;
    return numeric < SECONDS_BELOW ? numeric * 1000 : numeric;
  }
  if (typeof value !== "string") return null;
  const parsed = Date.parse(value);
  return Number.isFinite(parsed) ? parsed : null;
}

/** A sort key: one kind of value for every time, missing ones at the start of 1970. */
export function timeSortKey(value: unknown): number {
  return gatewayTimeMs(value) ?? 0;
}

export function formatGatewayTime(value: unknown): string {
  if (!present(value)) return "—";
  const ms = gatewayTimeMs(value);
  if (ms === null) return String(value);
  return localeDateTime(new Date(ms), undefined, { hourCycle: "h23" });
}
