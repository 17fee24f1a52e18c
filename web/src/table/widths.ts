// Column widths of the terminal table: the measured header width, the natural width of a
// column, the stored width records and fitting the columns to the panel.
import { readLocal, writeLocal } from "../services/storage";
import { isRecord } from "../services/values";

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

/** How a table draws one kind of text: the canvas font, its letter spacing and case, and
 *  the horizontal padding of the cell around it. */
export interface TextMetrics {
  font: string;
  letterSpacing: number;
  upperCase: boolean;
  padding: number;
}

export interface TableMetrics {
  header: TextMetrics;
  cell: TextMetrics;
}

const CELL_PADDING = 16;

function bodyFamily(): string {
  return (typeof document !== "undefined" && document.body && getComputedStyle(document.body).fontFamily) || "sans-serif";
}

/** What the header and cells look like before the table is on screen to be asked. */
export function defaultTableMetrics(): TableMetrics {
  const family = bodyFamily();
  return {
    header: { font: `600 10px ${family}`, letterSpacing: LETTER_SPACING, upperCase: true, padding: HEADER_PADDING },
    cell: { font: `400 12px ${family}`, letterSpacing: 0, upperCase: false, padding: CELL_PADDING },
  };
}

function px(value: string | null | undefined): number {
  const v = Number.parseFloat(value ?? "");
  return Number.isFinite(v) ? v : 0;
}

/** The metrics of the text inside `textEl`, padded by the cell `boxEl`, as the page computes them. */
export function textMetricsOf(textEl: Element, boxEl: Element = textEl): TextMetrics {
  const t = getComputedStyle(textEl);
  const b = boxEl === textEl ? t : getComputedStyle(boxEl);
  const font = [t.fontStyle, t.fontWeight, t.fontSize, t.fontFamily].filter((part) => part && part !== "normal").join(" ");
  return {
    font: font || `${t.fontSize || "12px"} sans-serif`,
    letterSpacing: px(t.letterSpacing),
    upperCase: t.textTransform === "uppercase",
    padding: px(b.paddingLeft) + px(b.paddingRight) + (boxEl === textEl ? 0 : px(t.paddingLeft) + px(t.paddingRight)),
  };
}

/** The metrics of a table on screen: its first header and first body cell; what is not
 *  there yet keeps the fallback. */
export function readTableMetrics(wrap: Element, fallback: TableMetrics): TableMetrics {
  const th = wrap.querySelector("thead th");
  const label = th?.querySelector(".terminal-th-label");
  const clip = wrap.querySelector("tbody td > .terminal-td-clip");
  return {
    header: th && label ? textMetricsOf(label, th) : fallback.header,
    cell: clip?.parentElement ? textMetricsOf(clip, clip.parentElement) : fallback.cell,
  };
}

// Below this a difference is the engine's rounding, not a drawn ellipsis.
const OVERFLOW_EPSILON = 0.01;

/** How far a text runs past the room of its box, to the fraction of a pixel (0 when it
 *  fits). scrollWidth and clientWidth are whole pixels and miss an overflow below one,
 *  which the engine still draws with an ellipsis. */
export function overflowOf(text: HTMLElement, range: Range = document.createRange()): number {
  range.selectNodeContents(text);
  const drawn = range.getBoundingClientRect().width;
  const s = getComputedStyle(text);
  const room = text.getBoundingClientRect().width - px(s.paddingLeft) - px(s.paddingRight) - px(s.borderLeftWidth) - px(s.borderRightWidth);
  const over = Math.max(drawn - room, text.scrollWidth - text.clientWidth);
  return over > OVERFLOW_EPSILON ? over : 0;
}

function overflowMeter(): (text: HTMLElement) => number {
  const range = document.createRange();
  return (text) => overflowOf(text, range);
}

// No text widens a column past this: a cell that overflows whatever its width stops here.
const MAX_CONTENT_WIDTH = 480;

/** The widths that the headers and the body cells in view would need so that none is drawn
 *  cut, by column key (only columns with a cut text); null when the table is not shown.
 *  `checked` remembers the text of each row already looked at, so that a row that has not
 *  changed since is not measured again. */
export function contentNeeds(
  wrap: HTMLElement,
  columns: readonly ColumnDef[],
  checked?: WeakMap<Element, string>,
): Record<string, number> | null {
  if (wrap.clientWidth === 0) return null;
  let out: Record<string, number> | null = null;
  const measure = overflowMeter();
  const note = (index: number, box: HTMLElement, text: Element | null) => {
    const key = columns[index]?.key;
    if (!key || !(text instanceof HTMLElement)) return;
    const over = measure(text);
    if (over <= 0) return;
    const need = Math.min(Math.ceil(box.getBoundingClientRect().width + over), MAX_CONTENT_WIDTH);
    out ??= {};
    if (need > (out[key] ?? 0)) out[key] = need;
  };
  wrap.querySelectorAll<HTMLElement>("thead th").forEach((th, i) => note(i, th, th.querySelector(".terminal-th-label")));
  const top = wrap.scrollTop;
  const bottom = top + wrap.clientHeight;
  for (const tr of wrap.querySelectorAll<HTMLElement>("tbody tr[data-row-id]")) {
    if (tr.offsetTop + tr.offsetHeight < top) continue;
    if (tr.offsetTop > bottom) break;
    const text = tr.textContent ?? "";
    if (checked?.get(tr) === text) continue;
    checked?.set(tr, text);
    [...tr.children].forEach((td, i) => {
      if (td instanceof HTMLElement) note(i, td, td.firstElementChild);
    });
  }
  return out;
}

/** After the natural widths change: a column still at its previous natural width (never
 *  sized by hand) takes the new one; a column without a usable width gets one. */
export function followNatural(
  current: Record<string, unknown>,
  columns: readonly ColumnDef[],
  previous: Readonly<Record<string, number>>,
  natural: readonly number[],
): Record<string, unknown> {
  let out: Record<string, unknown> | null = null;
  columns.forEach((col, i) => {
    const now = current[col.key];
    const want = natural[i]!;
    if ((!usableWidth(now) || now === previous[col.key]) && now !== want) {
      out ??= { ...current };
      out[col.key] = want;
    }
  });
  return out ?? current;
}

export function sameMetrics(a: TableMetrics | null, b: TableMetrics | null): boolean {
  if (!a || !b) return a === b;
  const eq = (x: TextMetrics, y: TextMetrics) =>
    x.font === y.font && x.letterSpacing === y.letterSpacing && x.upperCase === y.upperCase && x.padding === y.padding;
  return eq(a.header, b.header) && eq(a.cell, b.cell);
}

let canvas: HTMLCanvasElement | null = null;

function context(): CanvasRenderingContext2D | null {
  canvas ??= document.createElement("canvas");
  try {
    return canvas.getContext("2d");
  } catch {
    return null;
  }
}

// The engine adds letter spacing after every character, the last one included.
function spacing(n: number, letterSpacing: number): number {
  return letterSpacing * Math.max(0, n);
}

/** The drawn width of a text in the given metrics (without the cell's padding). */
export function measureText(text: string, metrics: TextMetrics): number {
  if (!text) return 0;
  const shown = metrics.upperCase ? text.toUpperCase() : text;
  const n = [...shown].length;
  if (typeof document === "undefined") return Math.ceil(FALLBACK_CHAR_WIDTH * n + spacing(n, metrics.letterSpacing));
  const ctx = context();
  if (!ctx) return Math.ceil(FALLBACK_CHAR_WIDTH * n);
  ctx.font = metrics.font;
  return Math.ceil(ctx.measureText(shown).width + spacing(n, metrics.letterSpacing));
}

/** The width of a header label as drawn: by default upper case, 10 px, weight 600, 0.03 em
 *  spacing in the body's family; a table on screen passes the metrics of its own header. */
export function measureHeaderLabel(label: string, metrics: TextMetrics = defaultTableMetrics().header): number {
  return measureText(label, metrics);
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

/** The natural width of a column: its declared width, its label with the header's padding
 *  and the widest content seen (padding included), never below its minimum. */
export function naturalWidth(
  col: ColumnDef,
  measure: (label: string) => number = measureHeaderLabel,
  headerPadding: number = HEADER_PADDING,
  content = 0,
): number {
  const m = minWidthOf(col);
  const d = declaredWidth(col.width);
  if (!col.label) return Math.max(d, m, content);
  return Math.max(d, measure(col.label) + headerPadding, m, content);
}

/** The stored map under a key, or null when there is none of version 2. */
export function readStoredWidths(storageKey: string | undefined): Record<string, unknown> | null {
  if (!storageKey) return null;
  const text = readLocal(storageKey);
  if (!text) return null;
  try {
    const record: unknown = JSON.parse(text);
    if (!isRecord(record) || record.v !== WIDTH_RECORD_VERSION || !isRecord(record.widths)) return null;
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
