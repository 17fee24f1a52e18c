// Any JSON list of objects, shown through the terminal table.
import { TerminalTable, type TableRow } from "./TerminalTable";
import { isRecord } from "../services/values";
import type { ColumnDef } from "./widths";

const ROW_LIMIT = 50;
const AUTO_COLUMNS = 6;

export function rawColumns(rows: readonly unknown[], preferred: readonly string[] = []): ColumnDef[] {
  const objects = rows.filter(isRecord);
  let keys = preferred.filter((k) => objects.some((r) => Object.prototype.hasOwnProperty.call(r, k)));
  if (keys.length === 0) keys = isRecord(rows[0]) ? Object.keys(rows[0]).slice(0, AUTO_COLUMNS) : [];
  return keys.map((key) => ({ key, label: key, width: 100, minWidth: 56 }));
}

export function rawRows(rows: readonly unknown[]): TableRow[] {
  return rows.slice(0, ROW_LIMIT).map((r, index) => {
    const row = isRecord(r) ? r : {};
    // The row's own keys are its cells; `cells` and `rowClass` are not styling here.
    const { cells: _cells, rowClass: _rowClass, ...rest } = row;
    const id = row.id;
    return { ...rest, id: typeof id === "string" || typeof id === "number" ? id : index };
  });
}

export function RawRowsTable({ rows, columns, storageKey }: { rows: unknown; columns?: readonly string[]; storageKey?: string }) {
  if (!Array.isArray(rows) || rows.length === 0) return <p className="raw-note">No rows returned.</p>;
  return (
    <TerminalTable
      columns={rawColumns(rows, columns ?? [])}
      rows={rawRows(rows)}
      dense={false}
      storageKey={storageKey}
      emptyMessage="No rows returned."
    />
  );
}
