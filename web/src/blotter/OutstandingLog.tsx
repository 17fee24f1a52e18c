// The Outstanding Log: the user's engine orders, live from the trading stream once it
// delivers any, fetched from the engine until then; or the session's fixed orders (design
// mode), in which case the engine is not asked.
import { useEffect, useMemo, useState } from "react";

import { useAppFields, type AppState } from "../app/store";
import { mapEngineOrderToRow, useServices, type EngineOrderRow, type OutstandingEntry } from "../services";
import { newestFirst } from "./newestFirst";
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

/** An engine order list, bare or under `orders`, as blotter rows, newest first. */
export function engineRows(body: unknown): EngineOrderRow[] {
  const list = Array.isArray(body)
    ? body
    : body && typeof body === "object" && Array.isArray((body as { orders?: unknown }).orders)
      ? (body as { orders: unknown[] }).orders
      : [];
  return newestFirst(list.map(mapEngineOrderToRow).filter((r): r is EngineOrderRow => r !== null));
}

/** The account whose orders the blotter fetches: the selected one, else the user's first. */
export function blotterAccountId(state: Pick<AppState, "selectedAccountCode" | "user">): string | null {
  const firstCode = Array.isArray(state.user?.accountCodes) ? state.user.accountCodes[0] : undefined;
  return state.selectedAccountCode || firstCode || null;
}

const withAltRows = (rows: readonly unknown[]): TableRow[] => rows.map((r, i) => ({ ...(r as TableRow), ...altRow(i) }));

export function OutstandingLog() {
  const { blotterOrders, selectedAccountCode, user } = useAppFields("blotterOrders", "selectedAccountCode", "user");
  const { engine, showcase } = useServices();
  const fixed = showcase.outstanding;
  const accountId = blotterAccountId({ selectedAccountCode, user });
  const [fetched, setFetched] = useState<EngineOrderRow[]>([]);
  const live = blotterOrders.length > 0;

  useEffect(() => {
    if (fixed || live) return;
    let current = true;
    void engine.listOrders({ accountId }).then((reply) => {
      // A failed fetch is silent and keeps the rows already shown.
      if (current && reply.ok) setFetched(engineRows(reply.body));
    });
    return () => {
      current = false;
    };
  }, [fixed, live, accountId, engine]);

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
