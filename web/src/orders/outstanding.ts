// The open orders that Change and Cancel Order offer: from the blotter when it holds
// any, else from the engine, else from the OMS.
import { useEffect, useMemo, useState } from "react";

import { useApp } from "../app/store";
import { mapEngineOrderToRow, useServices, type Services } from "../services";

export type OutstandingOrder = Record<string, unknown>;

export interface OutstandingOption {
  value: string;
  label: string;
  order: OutstandingOrder;
}

export const OUTSTANDING_PATH = "/api/oms/orders/outstanding";

const filled = (v: unknown) => v !== undefined && v !== null && String(v) !== "";
const first = (...values: unknown[]) => values.find(filled);
const text = (v: unknown) => (filled(v) ? String(v) : "");

/** The order's exchange number: the first of its number fields that is set. */
export function orderNumber(order: OutstandingOrder): string {
  return text(first(order.exchangeOrderNo, order.exchangeOrderNumber, order.order_id, order.orderId, order.order, order.id));
}

export function outstandingOption(order: OutstandingOrder): OutstandingOption {
  const value = orderNumber(order);
  const label =
    `${value || text(order.order_id)} — ${text(order.symbol)} ${text(order.side)} ` +
    `${text(first(order.volume, order.qty))} @ ${text(order.price)}`;
  return { value, label, order };
}

/** Blotter rows as outstanding orders. */
export function fromBlotter(rows: readonly unknown[]): OutstandingOrder[] {
  return rows
    .filter((r): r is OutstandingOrder => typeof r === "object" && r !== null)
    .map((r) => ({ ...r, exchangeOrderNo: first(r.order, r.order_id), volume: first(r.qty, r.volume) }));
}

/** An engine order list (a bare list, or an object holding `orders`) as outstanding orders. */
export function fromEngineList(body: unknown): OutstandingOrder[] {
  const list = Array.isArray(body)
    ? body
    : body && typeof body === "object" && Array.isArray((body as { orders?: unknown }).orders)
      ? (body as { orders: unknown[] }).orders
      : [];
  const rows: OutstandingOrder[] = [];
  for (const record of list) {
    const row = mapEngineOrderToRow(record);
    if (row) rows.push({ ...row, exchangeOrderNo: row.order, volume: row.qty });
  }
  return rows;
}

export async function fetchOutstanding(services: Services, clientCode: string | null): Promise<OutstandingOrder[]> {
  if (services.engine.tradingEnabled()) {
    const reply = await services.engine.listOrders({ accountId: clientCode });
    return reply.ok ? fromEngineList(reply.body) : [];
  }
  if (!clientCode) return [];
  const reply = await services.oms.tryRequest<{ orders?: unknown }>("POST", OUTSTANDING_PATH, { clientCode });
  const orders = reply.ok && reply.body && Array.isArray(reply.body.orders) ? reply.body.orders : [];
  return orders.filter((o): o is OutstandingOrder => typeof o === "object" && o !== null);
}

export interface Outstanding {
  orders: OutstandingOrder[];
  options: OutstandingOption[];
  loading: boolean;
}

export function useOutstandingOrders(active: boolean, clientCode: string | null): Outstanding {
  const { blotterOrders } = useApp();
  const services = useServices();
  const [fetched, setFetched] = useState<{ orders: OutstandingOrder[]; loading: boolean }>({ orders: [], loading: false });
  const fromStream = active && blotterOrders.length > 0;

  useEffect(() => {
    if (!active || fromStream) {
      setFetched({ orders: [], loading: false });
      return;
    }
    let current = true;
    const needsCall = services.engine.tradingEnabled() || Boolean(clientCode);
    setFetched({ orders: [], loading: needsCall });
    fetchOutstanding(services, clientCode)
      .catch(() => [] as OutstandingOrder[])
      .then((orders) => {
        if (current) setFetched({ orders, loading: false });
      });
    return () => {
      current = false;
    };
  }, [active, fromStream, clientCode, blotterOrders, services]);

  return useMemo(() => {
    const orders = !active ? [] : fromStream ? fromBlotter(blotterOrders) : fetched.orders;
    return { orders, options: orders.map(outstandingOption), loading: active && !fromStream && fetched.loading };
  }, [active, fromStream, blotterOrders, fetched]);
}
