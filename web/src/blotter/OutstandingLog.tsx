// The Outstanding Log: the user's engine orders, live from the trading stream once it
// delivers any, fetched from the engine until then; or the session's fixed orders (design
// mode), in which case the engine is not asked.
import { useMemo } from "react";

import { useBlotterOrders } from "../app/selectors";
import { useAppFields } from "../app/store";
import { useServices, type OutstandingEntry } from "../services";
import { blotterAccountId, engineRows } from "./rows";
import { useFollowedOrders } from "./useFollowedOrders";
import { TABLE_STORAGE_KEYS, TerminalTable, altRow, sideCell, type ColumnDef, type TableRow } from "../table";

export const OUTSTANDING_COLUMNS: readonly ColumnDef[] = [
  { key: "order", label: "Order #", width: 80, minWidth: 56 },
  { key: "symbol", label: "Symbol", width: 64, minWidth: 48 },
  { key: "side", label: "Side", width: 52, minWidth: 40 },
  { key: "qty", label: "Qty", width: 72, minWidth: 48 },
  { key: "price", label: "Price", width: 72, minWidth: 52 },
  { key: "filled", label: "Filled", width: 72, minWidth: 48 },
  { key: "status", label: "Status", width: 80, minWidth: 56 },
];

/** Fixed orders of the session as table rows. */
function fixedRows(entries: readonly OutstandingEntry[]): TableRow[] {
  return entries.map((e) => ({ id: e.order, ...e, cells: { side: sideCell(e.side) } }));
}

const withAltRows = (rows: readonly unknown[]): TableRow[] => rows.map((r, i) => ({ ...(r as TableRow), ...altRow(i) }));

export function OutstandingLog() {
  const blotterOrders = useBlotterOrders();
  const { selectedAccountCode, user } = useAppFields("selectedAccountCode", "user");
  const { engine, showcase } = useServices();
  const fixed = showcase.outstanding;
  const accountId = blotterAccountId({ selectedAccountCode, user });
  const live = blotterOrders.length > 0;
  // A failed fetch is silent and keeps the rows already shown; a window whose own blotter
  // stays empty (an undocked one) follows the stream over what it fetched.
  const load = fixed || live ? null : () => engine.listOrders({ accountId }).then((reply) => (reply.ok ? engineRows(reply.body) : null));
  const fetched = useFollowedOrders(load, true, [fixed, live, accountId, engine]).rows;

  const rows = useMemo(() => withAltRows(fixed ? fixedRows(fixed) : live ? blotterOrders : fetched), [fixed, live, blotterOrders, fetched]);

  return (
    <div className="terminal-panel" data-component="outstandingLog">
      <TerminalTable
        columns={OUTSTANDING_COLUMNS}
        rows={rows}
        storageKey={TABLE_STORAGE_KEYS.outstandingLog}
        emptyMessage="No outstanding orders"
        dense
        stickyHeader
      />
    </div>
  );
}
