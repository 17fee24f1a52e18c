// The Outstanding Log: the user's engine orders, live from the trading stream once it
// delivers any, fetched from the engine until then.
import { useEffect, useMemo, useState } from "react";

import { useAppFields } from "../app/store";
import { mapEngineOrderToRow, useServices, type EngineOrderRow } from "../services";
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

export const DESIGN_ROWS: readonly TableRow[] = [
  {
    id: "104882",
    order: "104882",
    symbol: "HBL",
    side: "BUY",
    qty: "800",
    price: "98.45",
    filled: "200",
    status: "Open",
    cells: { side: sideCell("BUY") },
  },
  {
    id: "104881",
    order: "104881",
    symbol: "LUCK",
    side: "SELL",
    qty: "250",
    price: "314.00",
    filled: "0",
    status: "Open",
    cells: { side: sideCell("SELL") },
  },
];

/** An engine order list, bare or under `orders`, as blotter rows. */
export function engineRows(body: unknown): EngineOrderRow[] {
  const list = Array.isArray(body)
    ? body
    : body && typeof body === "object" && Array.isArray((body as { orders?: unknown }).orders)
      ? (body as { orders: unknown[] }).orders
      : [];
  return list.map(mapEngineOrderToRow).filter((r): r is EngineOrderRow => r !== null);
}

const withAltRows = (rows: readonly unknown[]): TableRow[] => rows.map((r, i) => ({ ...(r as TableRow), ...altRow(i) }));

export function OutstandingLog() {
  const { demoMode, blotterOrders, selectedAccountCode, user } = useAppFields("demoMode", "blotterOrders", "selectedAccountCode", "user");
  const design = demoMode;
  const { engine } = useServices();
  const firstCode = Array.isArray(user?.accountCodes) ? user.accountCodes[0] : undefined;
  const accountId = selectedAccountCode || firstCode || null;
  const [fetched, setFetched] = useState<EngineOrderRow[]>([]);
  const live = blotterOrders.length > 0;

  useEffect(() => {
    if (design || live) return;
    let current = true;
    void engine.listOrders({ accountId }).then((reply) => {
      // A failed fetch is silent and keeps the rows already shown.
      if (current && reply.ok) setFetched(engineRows(reply.body));
    });
    return () => {
      current = false;
    };
  }, [design, live, accountId, engine]);

  const rows = useMemo(() => withAltRows(design ? DESIGN_ROWS : live ? blotterOrders : fetched), [design, live, blotterOrders, fetched]);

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
