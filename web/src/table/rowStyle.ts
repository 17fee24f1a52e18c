// The row and cell classes every market and report table shares.
import type { CellOverride } from "./TerminalTable";

/** Every second row is tinted: the extra field of row `index` (counted from 0). */
export function altRow(index: number): { rowClass?: string } {
  return index % 2 === 1 ? { rowClass: "row-alt" } : {};
}

/** A side cell: buying rises, selling and shorting fall. */
export function sideCell(side: string): CellOverride {
  return { value: side, className: side === "BUY" ? "cell-up" : "cell-down" };
}
