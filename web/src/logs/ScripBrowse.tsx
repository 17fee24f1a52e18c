// Scrip Browse: the market's symbols, searchable by market, scrip or company; a picked
// row becomes the watch selection.
import { useMemo, useState } from "react";

import { useAppSelector } from "../app/store";
import { localeNumber, userLocale } from "../format";
import { buildBoardRows, searchScrips, type BoardRow } from "../market";
import { useOrderTicketActions } from "../orders/useOrderTicket";
import { useSnapshot, type SnapshotFetcher } from "../quotes/useSnapshot";
import { TABLE_STORAGE_KEYS, TerminalTable, altRow, type ColumnDef, type RowId, type TableRow } from "../table";
import "./logs.css";

export type ScripSearchMode = "market" | "scrip" | "company";

export const SCRIP_SEARCH_MODES: readonly { value: ScripSearchMode; label: string }[] = [
  { value: "market", label: "Market" },
  { value: "scrip", label: "Scrip" },
  { value: "company", label: "Company" },
];

const PLACEHOLDERS: Record<ScripSearchMode, string> = {
  market: "Filter by market…",
  company: "Filter by company…",
  scrip: "Filter by scrip…",
};

export const SCRIP_COLUMNS: readonly ColumnDef[] = [
  { key: "market", label: "Market", width: 72, minWidth: 52 },
  { key: "scrip", label: "Scrip", width: 96, minWidth: 64 },
  { key: "company", label: "Company Name", width: 240, minWidth: 120 },
];

export interface ScripRow extends TableRow {
  id: string;
  market: string;
  scrip: string;
  company: string;
  board: BoardRow;
}

export function scripRows(snapshot: unknown, marketCode: string, query: string, mode: ScripSearchMode): ScripRow[] {
  const rows = searchScrips(buildBoardRows(snapshot, null, marketCode), { query, searchBy: mode });
  return rows.map((board, i) => {
    const market = board.marketCode || "REG";
    return {
      id: `${market}:${board.symbol}`,
      market,
      scrip: board.symbol,
      company: board.companyName || "—",
      board,
      ...altRow(i),
    };
  });
}

export function ScripBrowse({ fetcher }: { fetcher?: SnapshotFetcher }) {
  const marketCode = useAppSelector((s) => s.marketCode) || "REG";
  const load = useSnapshot(fetcher);
  const { selectWatchRow } = useOrderTicketActions();
  const [mode, setMode] = useState<ScripSearchMode>("scrip");
  const [query, setQuery] = useState("");
  const [selected, setSelected] = useState<RowId | null>(null);

  const rows = useMemo(() => scripRows(load.data, marketCode, query, mode), [load.data, marketCode, query, mode]);

  const onSelect = (id: RowId) => {
    const row = rows.find((r) => r.id === id);
    if (!row) return;
    setSelected(id);
    // The row's own numbers: Market Watch swaps in its texts once its feed has the symbol.
    selectWatchRow({ scrip: row.scrip, market: row.market, buy: row.board.bidPrice, sell: row.board.askPrice, last: row.board.lastPrice });
  };

  const status = load.loading && rows.length === 0 ? "Loading…" : `${localeNumber(rows.length, userLocale())} Record(s) Found`;

  return (
    <div className="terminal-panel scrip-browse" data-component="scripBrowse">
      {load.error ? <div className="terminal-panel-error">{load.error}</div> : null}
      <div className="scrip-browse-tools">
        <label>
          <span>Search by</span>
          <select value={mode} onChange={(e) => setMode(e.target.value as ScripSearchMode)}>
            {SCRIP_SEARCH_MODES.map((m) => (
              <option key={m.value} value={m.value}>
                {m.label}
              </option>
            ))}
          </select>
        </label>
        <input
          type="search"
          aria-label="Scrip browse filter"
          placeholder={PLACEHOLDERS[mode]}
          value={query}
          onChange={(e) => setQuery(e.target.value)}
        />
      </div>
      <div className="scrip-browse-table">
        <TerminalTable
          columns={SCRIP_COLUMNS}
          rows={rows}
          storageKey={TABLE_STORAGE_KEYS.scripBrowse}
          selectedRowId={selected}
          onRowSelect={onSelect}
          emptyMessage={load.loading ? "Loading scrips…" : "No scrips match this filter"}
        />
      </div>
      <div className="scrip-browse-status">{status}</div>
    </div>
  );
}
