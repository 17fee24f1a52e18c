// The market overview beside the board: gainers and losers, index statistics, sectors.
import { finiteNumber, isRecord, textOf } from "../services/values";
import { snapshotList } from "../market/board";
import { shownSign } from "../format";
import { price2, signed2 } from "../market/cellFormats";

export const OVERVIEW_MOVERS = 5;
export const OVERVIEW_INDEXES = 5;
export const OVERVIEW_SECTORS = 10;

export interface MoverLine {
  symbol: string;
  text: string;
}

const text = (v: unknown) => textOf(v) ?? "";
const num = (v: unknown) => finiteNumber(v) ?? 0;
// A missing percentage shows the dash alone, without a sign or "%".
const pctText = (v: unknown, signed: boolean) => (finiteNumber(v) === undefined ? "—" : `${signed ? signed2(v) : price2(v)}%`);

export function topGainers(snapshot: unknown): MoverLine[] {
  return snapshotList(snapshot, "topMovers")
    .filter(isRecord)
    .filter((m) => num(m.netChange) > 0)
    .slice(0, OVERVIEW_MOVERS)
    .map((m) => ({ symbol: text(m.symbol), text: pctText(m.changePercent, true) }));
}

export function topLosers(snapshot: unknown): MoverLine[] {
  return snapshotList(snapshot, "topMovers")
    .filter(isRecord)
    .filter((m) => num(m.netChange) < 0)
    .slice(0, OVERVIEW_MOVERS)
    .map((m) => ({ symbol: text(m.symbol), text: pctText(m.changePercent, false) }));
}

export interface IndexLine {
  index: string;
  points: string;
  change: string;
  up: boolean;
  advDec: string;
}

export function indexLines(snapshot: unknown): IndexLine[] {
  return snapshotList(snapshot, "exchangeStats")
    .filter(isRecord)
    .slice(0, OVERVIEW_INDEXES)
    .map((s) => ({
      index: text(s.indexCode ?? s.name),
      points: price2(s.currentIndex),
      change: price2(s.netChange),
      up: shownSign(s.netChange) >= 0,
      advDec: `${num(s.advances)}/${num(s.declines)}`,
    }));
}

export interface SectorChip {
  name: string;
  text: string;
  up: boolean;
}

export function sectorChips(snapshot: unknown): SectorChip[] {
  return snapshotList(snapshot, "sectorPerformance")
    .filter(isRecord)
    .slice(0, OVERVIEW_SECTORS)
    .map((s) => {
      const up = shownSign(s.netChange) >= 0;
      return { name: text(s.name), up, text: pctText(s.netChange, true) };
    });
}
