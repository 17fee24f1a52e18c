// Column widths of the terminal table: the measured header width, the natural width of a
// column, the stored width records and fitting the columns to the panel.
import { readLocal, writeLocal } from "../services/storage";

export interface ColumnDef {
  key: string;
  label?: string;
  width?: number | string;
  minWidth?: number;
  align?: "left" | "right" | "center";
  className?: string;
}

export type WidthMap = Record<string, number>;

export const DEFAULT_MIN_WIDTH = 36;
export const UNKNOWN_WIDTH = 72;
export const HEADER_PADDING = 30;
const LETTER_SPACING = 0.3;
const FALLBACK_CHAR_WIDTH = 7;
export const WIDTH_RECORD_VERSION = 2;

/** The local-storage keys the panels keep their column widths under. */
export const TABLE_STORAGE_KEYS = {
  marketWatch: "quillmoor.marketWatch.cols",
  depth: (mode: "order" | "price") => `quillmoor.depthCols.${mode}`,
  tradeLog: "quillmoor.tradeLog.cols",
  outstandingLog: "quillmoor.outstandingLog.cols",
  activityLog: "quillmoor.activityLog.cols",
  scripBrowse: "scrip-browse-cols-v1",
  top30Movers: "top-30-movers-cols-v1",
  sectorPerformance: "sector-performance-cols-v1",
  exposureWatchMarket: "exposure-watch-market-cols-v1",
  exposureWatchPositions: "exposure-watch-pos-cols-v1",
  dailyTradeReport: "daily-trade-report-cols-v1",
  accountStatement: "account-statement-cols-v1",
  orderHistory: "order-history-cols-v1",
  cashWithdrawalStatement: "cash-withdrawal-statement-cols-v1",
} as const;

let canvas: HTMLCanvasElement | null = null;

function gaps(n: number): number {
  return LETTER_SPACING * Math.max(0, n - 1);
}

/** The width of a header label as drawn: upper case, 10 px, weight 600, 0.03 em spacing. */
export function measureHeaderLabel(label: string): number {
  if (!label) return 0;
  const text = label.toUpperCase();
  const n = [...text].length;
  if (typeof document === "undefined") return Math.ceil(FALLBACK_CHAR_WIDTH * n + gaps(n));
  canvas ??= document.createElement("canvas");
  let ctx: CanvasRenderingContext2D | null = null;
  try {
    ctx = canvas.getContext("2d");
  } catch {
    ctx = null;
  }
  if (!ctx) return Math.ceil(FALLBACK_CHAR_WIDTH * n);
  const family = (document.body && getComputedStyle(document.body).fontFamily) || "sans-serif";
  ctx.font = `600 10px ${family}`;
  return Math.ceil(ctx.measureText(text).width + gaps(n));
}

/** A declared width: a finite number, or the number a text starts with; else 0. */
export function declaredWidth(width: unknown): number {
  if (typeof width === "number") return Number.isFinite(width) ? width : 0;
  if (typeof width === "string") {
    const m = /^\s*([+-]?(?:\d+\.?\d*|\.\d+))/.exec(width);
    if (m) {
      const v = Number.parseFloat(m[1]!);
      return Number.isFinite(v) ? v : 0;
    }
  }
  return 0;
}

export function minWidthOf(col: ColumnDef): number {
  return typeof col.minWidth === "number" && Number.isFinite(col.minWidth) ? col.minWidth : DEFAULT_MIN_WIDTH;
}

export function naturalWidth(col: ColumnDef, measure: (label: string) => number = measureHeaderLabel): number {
  const m = minWidthOf(col);
  const d = declaredWidth(col.width);
  if (!col.label) return Math.max(d, m);
  return Math.max(d, measure(col.label) + HEADER_PADDING, m);
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** The stored map under a key, or null when there is none of version 2. */
export function readStoredWidths(storageKey: string | undefined): Record<string, unknown> | null {
  if (!storageKey) return null;
  const text = readLocal(storageKey);
  if (!text) return null;
  try {
    const record: unknown = JSON.parse(text);
    if (!isObject(record) || record.v !== WIDTH_RECORD_VERSION || !isObject(record.widths)) return null;
    return record.widths;
  } catch {
    return null;
  }
}

export function writeStoredWidths(storageKey: string | undefined, widths: Record<string, unknown>): void {
  if (!storageKey) return;
  writeLocal(storageKey, JSON.stringify({ v: WIDTH_RECORD_VERSION, widths }));
}

// A stored width is shown as stored, below the minimum too; only a value that is not a
// usable width at all (text, NaN, negative) falls back to the natural one.
function usableWidth(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value) && value >= 0;
}

/** Widths on first display: the natural widths overlaid by the stored map (every key kept). */
export function initialWidths(columns: readonly ColumnDef[], natural: readonly number[], storageKey?: string): Record<string, unknown> {
  const stored = readStoredWidths(storageKey);
  const out: Record<string, unknown> = { ...(stored ?? {}) };
  columns.forEach((col, i) => {
    if (!usableWidth(out[col.key])) out[col.key] = natural[i];
  });
  return out;
}

/** After a change of the column set: new columns get their natural width, others stay. */
export function widthsForColumns(
  current: Record<string, unknown>,
  columns: readonly ColumnDef[],
  natural: readonly number[],
): Record<string, unknown> {
  let next: Record<string, unknown> | null = null;
  columns.forEach((col, i) => {
    if (!usableWidth(current[col.key])) {
      next ??= { ...current };
      next[col.key] = natural[i];
    }
  });
  return next ?? current;
}

export function widthOf(widths: Record<string, unknown>, key: string): number {
  const w = widths[key];
  return usableWidth(w) ? w : UNKNOWN_WIDTH;
}

export interface FitResult {
  widths: number[];
  fitted: boolean;
  /** The table's width in pixels when not fitted (the fitted table is 100 % wide). */
  total: number;
}

/** Shares the spare room of the wrapper out in proportion to the widths. */
export function fitColumns(
  columns: readonly ColumnDef[],
  widths: Record<string, unknown>,
  container: number | null | undefined,
): FitResult {
  const base = columns.map((c) => widthOf(widths, c.key));
  const total = base.reduce((a, b) => a + b, 0);
  const c = container ?? 0;
  if (!c || !Number.isFinite(c) || total <= 0 || total > c || base.length === 0) return { widths: base, fitted: false, total };
  const spare = c - total;
  const out = base.map((w) => Math.floor(w + (w * spare) / total));
  const last = base.length - 1;
  const others = out.slice(0, last).reduce((a, b) => a + b, 0);
  out[last] = Math.max(minWidthOf(columns[last]!), c - others);
  return { widths: out, fitted: true, total: c };
}
