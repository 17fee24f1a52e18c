// Engine order records as terminal-table rows.

import { ticksToDisplay } from "./ticks";
import { isRecord } from "./values";

export interface EngineOrderRow {
  id: unknown;
  order: string;
  order_id: unknown;
  symbol: unknown;
  side: string;
  qty: string;
  volume: unknown;
  price: string;
  price_ticks: unknown;
  filled: string;
  status: unknown;
  state: unknown;
  account_id: unknown;
  cl_ord_id: unknown;
  command_id: unknown;
  ord_type: unknown;
  tif: unknown;
  cells: { side: { value: string; className: string } };
}

const textOr = (value: unknown, fallback: string) => (value === undefined || value === null ? fallback : String(value));

export function mapEngineOrderToRow(order: unknown): EngineOrderRow | null {
  if (!isRecord(order)) return null;
  const side = textOr(order.side, "").toUpperCase();
  const className = side === "BUY" ? "cell-up" : side === "SELL" ? "cell-down" : "";
  return {
    id: order.order_id,
    order: textOr(order.order_id, ""),
    order_id: order.order_id,
    symbol: order.symbol,
    side,
    qty: textOr(order.qty, ""),
    volume: order.qty,
    price: ticksToDisplay(order.price_ticks),
    price_ticks: order.price_ticks,
    filled: textOr(order.filled, "0"),
    status: order.state === undefined || order.state === null || order.state === "" ? "—" : order.state,
    state: order.state,
    account_id: order.account_id,
    cl_ord_id: order.cl_ord_id,
    command_id: order.command_id,
    ord_type: order.ord_type,
    tif: order.tif,
    cells: { side: { value: side, className } },
  };
}
