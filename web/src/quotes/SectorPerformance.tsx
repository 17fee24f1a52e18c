// Sector Performance: volume by sector and the symbol that leads each.
import { useMemo, useState } from "react";

import { TABLE_STORAGE_KEYS, TerminalTable, type RowId } from "../table";
import { RefreshButton, ToolbarStatus } from "./kit";
import { SECTOR_COLUMNS, sectorRows, sectorsFromSnapshot } from "./sectors";
import { useSnapshot, type SnapshotFetcher } from "./useSnapshot";

export function SectorPerformance({ fetcher }: { fetcher?: SnapshotFetcher }) {
  const load = useSnapshot(fetcher);
  const [selected, setSelected] = useState<RowId | null>(null);
  const rows = useMemo(() => sectorRows(sectorsFromSnapshot(load.data)), [load.data]);

  return (
    <div className="terminal-panel toolbar-panel sector-performance" data-component="sectorPerformance">
      {load.error ? <div className="terminal-panel-error">{load.error}</div> : null}
      <div className="tp-table">
        <TerminalTable
          columns={SECTOR_COLUMNS}
          rows={rows}
          storageKey={TABLE_STORAGE_KEYS.sectorPerformance}
          selectedRowId={selected}
          onRowSelect={setSelected}
          emptyMessage={load.loading ? "Loading sectors…" : "No sector data"}
        />
      </div>
      <ToolbarStatus
        text={load.loading && rows.length === 0 ? "Loading…" : `${rows.length} Sectors`}
        actions={<RefreshButton onClick={load.reload} loading={load.loading} />}
      />
    </div>
  );
}
