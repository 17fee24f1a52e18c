// Top 30 Movers: the market's movers sorted by volume, price or percentage change.
import { useMemo, useState } from "react";

import { TABLE_STORAGE_KEYS, TerminalTable, type RowId } from "../table";
import { RefreshButton, ToolbarStatus } from "./kit";
import { MOVER_COLUMNS, MOVER_MODES, moverRows, moversFromSnapshot, sortMovers, type MoverMode } from "./movers";
import { useSnapshot, type SnapshotFetcher } from "./useSnapshot";

export function TopMovers({ fetcher }: { fetcher?: SnapshotFetcher }) {
  const load = useSnapshot(fetcher);
  const [mode, setMode] = useState<MoverMode>("volume");
  const [selected, setSelected] = useState<RowId | null>(null);
  const rows = useMemo(() => moverRows(sortMovers(moversFromSnapshot(load.data), mode)), [load.data, mode]);

  return (
    <div className="terminal-panel toolbar-panel top-movers" data-component="top30Movers">
      {load.error ? <div className="terminal-panel-error">{load.error}</div> : null}
      <div className="tp-tabs" role="tablist" aria-label="Movers sort">
        {MOVER_MODES.map((m) => (
          <button
            key={m.id}
            type="button"
            role="tab"
            aria-selected={m.id === mode}
            className={m.id === mode ? "tp-tab is-active" : "tp-tab"}
            onClick={() => setMode(m.id)}
          >
            {m.label}
          </button>
        ))}
      </div>
      <div className="tp-table">
        <TerminalTable
          columns={MOVER_COLUMNS}
          rows={rows}
          storageKey={TABLE_STORAGE_KEYS.top30Movers}
          selectedRowId={selected}
          onRowSelect={setSelected}
          emptyMessage={load.loading ? "Loading movers…" : "No movers available"}
        />
      </div>
      <ToolbarStatus
        text={load.loading && rows.length === 0 ? "Loading…" : `Top ${rows.length} movers`}
        actions={<RefreshButton onClick={load.reload} loading={load.loading} />}
      />
    </div>
  );
}
