// The open orders that Change and Cancel Order offer: from the blotter when it holds
// any, else from the engine, else from the OMS.
import { useMemo } from "react";

import { useBlotterOrders } from "../app/selectors";
import { engineRows, useFollowedOrders } from "../blotter";
import { listOutstandingOrders, useServices, type Services } from "../services";
import { textOf } from "../services/values";

export type OutstandingOrder = Record<string, unknown>;

export interface OutstandingOption {
  value: string;
  label: string;
  order: OutstandingOrder;
}

/** The first of the values whose text is not empty. */
const first = (...values: unknown[]) => values.find((v) => textOf(v) !== undefined);
const text = (v: unknown) => textOf(v) ?? "";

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

async function omsOutstanding(services: Services, clientCode: string): Promise<OutstandingOrder[]> {
  const reply = await listOutstandingOrders<{ orders?: unknown }>(services.oms, { clientCode });
  const orders = reply.ok && reply.body && Array.isArray(reply.body.orders) ? reply.body.orders : [];
  return orders.filter((o): o is OutstandingOrder => typeof o === "object" && o !== null);
}

/** The engine's orders for the code, newest first; a failed lookup lists none. */
async function engineOutstanding(services: Services, clientCode: string | null): Promise<unknown[]> {
  const reply = await services.engine.listOrders({ accountId: clientCode });
  return reply.ok ? engineRows(reply.body) : [];
}

export interface Outstanding {
  orders: OutstandingOrder[];
  options: OutstandingOption[];
  loading: boolean;
}

export function useOutstandingOrders(active: boolean, clientCode: string | null): Outstanding {
  const blotterOrders = useBlotterOrders();
  const services = useServices();
  const fromStream = active && blotterOrders.length > 0;
  const engineRoute = services.engine.tradingEnabled();
  // On the engine route the fetched orders follow the trading stream, as the blotter does.
  const load =
    !active || fromStream
      ? null
      : engineRoute
        ? () => engineOutstanding(services, clientCode)
        : clientCode
          ? () => omsOutstanding(services, clientCode)
          : null;
  const fetched = useFollowedOrders(load, engineRoute, [active, fromStream, clientCode, blotterOrders, services]);

  return useMemo(() => {
    const orders = !active
      ? []
      : fromStream
        ? fromBlotter(blotterOrders)
        : engineRoute
          ? fromBlotter(fetched.rows)
          : (fetched.rows as OutstandingOrder[]);
    return { orders, options: orders.map(outstandingOption), loading: active && !fromStream && fetched.loading };
  }, [active, fromStream, blotterOrders, engineRoute, fetched]);
}
