// Top 30 Movers: the snapshot's movers (or its ticks), sorted by the chosen mode.
import { isRecord, textOf } from "../services/values";
import { snapshotList } from "../market/board";
import { altRow, type ColumnDef, type TableRow } from "../table";
import { DASH, price2, volume } from "../market/cellFormats";
import { signClass } from "./kitHelpers";
import { sortByNumber } from "../market/sorting";

export type MoverMode = "volume" | "priceUp" | "pctUp" | "priceDown" | "pctDown";

export const MOVER_MODES: readonly { id: MoverMode; label: string }[] = [
  { id: "volume", label: "By Volume" },
  { id: "priceUp", label: "By Price Increase" },
  { id: "pctUp", label: "By % Increase" },
  { id: "priceDown", label: "By Price Decrease" },
  { id: "pctDown", label: "By % Decrease" },
];

export const MOVERS_SHOWN = 30;

export const MOVER_COLUMNS: readonly ColumnDef[] = [
  { key: "scrip", label: "Scrip", width: 88, minWidth: 64, align: "left" },
  { key: "company", label: "Company", width: 220, minWidth: 120, align: "left" },
  { key: "last", label: "Last", width: 80, minWidth: 64, align: "right" },
  { key: "change", label: "Change", width: 80, minWidth: 64, align: "right" },
  { key: "pct", label: "% Change", width: 88, minWidth: 72, align: "right" },
  { key: "volume", label: "Volume", width: 110, minWidth: 80, align: "right" },
  { key: "trades", label: "Trades", width: 72, minWidth: 56, align: "right" },
];

export interface Mover {
  symbol?: unknown;
  companyName?: unknown;
  sector?: unknown;
  lastPrice?: unknown;
  change?: unknown;
  changePercent?: unknown;
  totalVolume?: unknown;
  trades?: unknown;
}

function toMover(source: Record<string, unknown>): Mover {
  const { symbol, companyName, sector, lastPrice, change, changePercent, totalVolume, trades } = source;
  return { symbol, companyName, sector, lastPrice, change, changePercent, totalVolume, trades };
}

/** The snapshot's `topMovers` when it has any, else its ticks as movers. */
export function moversFromSnapshot(snapshot: unknown): Mover[] {
  const top = snapshotList(snapshot, "topMovers").filter(isRecord);
  const list = top.length > 0 ? top : snapshotList(snapshot, "ticks").filter(isRecord);
  return list.map(toMover);
}

const SORTS: Record<MoverMode, [keyof Mover, "asc" | "desc"]> = {
  volume: ["totalVolume", "desc"],
  priceUp: ["change", "desc"],
  pctUp: ["changePercent", "desc"],
  priceDown: ["change", "asc"],
  pctDown: ["changePercent", "asc"],
};

/** Sorted by the mode (volume for anything unknown), at most 30. */
export function sortMovers(movers: readonly Mover[], mode: string): Mover[] {
  const [field, direction] = SORTS[mode as MoverMode] ?? SORTS.volume;
  return sortByNumber(movers, (m) => m[field], direction).slice(0, MOVERS_SHOWN);
}

export function companyText(companyName: unknown, sector: unknown): string {
  const company = textOf(companyName);
  if (company === undefined) return DASH;
  const group = textOf(sector);
  return group === undefined ? company : `${company} — ${group}`;
}

/** Row ids stay unique even when the OMS repeats a symbol. */
export function uniqueIds(ids: readonly string[]): string[] {
  const seen = new Set<string>();
  return ids.map((id, i) => {
    const own = seen.has(id) ? `${id}#${i}` : id;
    seen.add(own);
    return own;
  });
}

export function moverRows(movers: readonly Mover[]): TableRow[] {
  const ids = uniqueIds(movers.map((m, i) => textOf(m.symbol) ?? String(i)));
  return movers.map((m, i) => ({
    id: ids[i],
    scrip: textOf(m.symbol) ?? DASH,
    company: companyText(m.companyName, m.sector),
    last: price2(m.lastPrice),
    change: price2(m.change),
    pct: price2(m.changePercent),
    volume: volume(m.totalVolume),
    trades: volume(m.trades),
    cells: {
      change: { className: signClass(m.change) || undefined },
      pct: { className: signClass(m.changePercent) || undefined },
    },
    ...altRow(i),
  }));
}
