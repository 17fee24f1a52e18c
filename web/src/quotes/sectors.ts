// Sector Performance: the snapshot's sector entries, or sectors summed from its ticks.
import { finiteNumber, isRecord } from "../services/values";
import { snapshotList } from "../market/board";
import { altRow, type ColumnDef, type TableRow } from "../table";
import { DASH, volume } from "../market/cellFormats";
import { uniqueIds } from "./movers";
import { sortByNumber } from "../market/sorting";

export const SECTOR_COLUMNS: readonly ColumnDef[] = [
  { key: "sector", label: "Sector Name(s)", width: 240, minWidth: 140, align: "left" },
  { key: "volume", label: "Total Volume", width: 120, minWidth: 90, align: "right" },
  { key: "leader", label: "Leader(s)", width: 88, minWidth: 64, align: "left", className: "cell-up" },
  { key: "leaderVol", label: "Leader(s) Volume", width: 120, minWidth: 90, align: "right" },
];

export interface SectorEntry {
  sector?: unknown;
  totalVolume?: unknown;
  leader?: unknown;
  leaderVolume?: unknown;
}

export const OTHER_SECTOR = "Other";

const blank = (v: unknown) => v === undefined || v === null || String(v).trim() === "";

/** Sectors from ticks: volumes summed, the largest single volume leads (a later tick wins a tie). */
export function sectorsFromTicks(ticks: readonly unknown[]): SectorEntry[] {
  const groups = new Map<string, { total: number; leader: unknown; leaderVolume: number }>();
  for (const tick of ticks) {
    if (!isRecord(tick)) continue;
    const name = blank(tick.sector) ? OTHER_SECTOR : String(tick.sector);
    const vol = finiteNumber(tick.totalVolume) ?? 0;
    let group = groups.get(name);
    if (!group) {
      group = { total: 0, leader: tick.symbol, leaderVolume: 0 };
      groups.set(name, group);
    }
    group.total += vol;
    if (vol >= group.leaderVolume) {
      group.leader = tick.symbol;
      group.leaderVolume = vol;
    }
  }
  const entries = [...groups].map(([sector, g]) => ({ sector, totalVolume: g.total, leader: g.leader, leaderVolume: g.leaderVolume }));
  return sortByNumber(entries, (e) => e.totalVolume, "desc");
}

export function sectorsFromSnapshot(snapshot: unknown): SectorEntry[] {
  const own = snapshotList(snapshot, "sectorPerformance").filter(isRecord);
  if (own.length > 0) return own as SectorEntry[];
  return sectorsFromTicks(snapshotList(snapshot, "ticks"));
}

export function sectorRows(entries: readonly SectorEntry[]): TableRow[] {
  const ids = uniqueIds(entries.map((e, i) => (blank(e.sector) ? String(i) : String(e.sector))));
  return entries.map((e, i) => ({
    id: ids[i],
    sector: blank(e.sector) ? DASH : String(e.sector),
    volume: volume(e.totalVolume),
    leader: blank(e.leader) ? DASH : String(e.leader),
    leaderVol: volume(e.leaderVolume),
    ...altRow(i),
  }));
}
