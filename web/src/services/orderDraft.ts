// The OMS order draft the order windows build.

export type OrderSide = "BUY" | "SELL" | "SHORT";
export type OrderClass = "LIMIT" | "MARKET";
export type TimeInForce = "DAY" | "IOC" | "FOK";

export interface OrderDraft {
  clientCode: unknown;
  symbol: string;
  side: string;
  orderClass: string;
  price?: number;
  volume: number;
  pinRequired: true;
  timeInForce: string;
  clientOrderNo: string;
}

export interface DraftInput {
  clientCode?: unknown;
  symbol?: unknown;
  side?: unknown;
  orderClass?: unknown;
  price?: unknown;
  volume?: unknown;
  timeInForce?: unknown;
}

const upper = (value: unknown) =>
  String(value ?? "")
    .trim()
    .toUpperCase();

export function buildOrderDraft(input: DraftInput): OrderDraft {
  const orderClass = upper(input.orderClass);
  const draft: OrderDraft = {
    clientCode: input.clientCode,
    symbol: upper(input.symbol),
    side: upper(input.side),
    orderClass,
    volume: Number(input.volume),
    pinRequired: true,
    timeInForce: input.timeInForce ? upper(input.timeInForce) : "DAY",
    clientOrderNo: `QM-${Date.now()}`,
  };
  if (orderClass === "MARKET") return draft;
  // Keep the documented key order: price comes right after orderClass.
  const { clientCode, symbol, side, volume, pinRequired, timeInForce, clientOrderNo } = draft;
  return { clientCode, symbol, side, orderClass, price: Number(input.price), volume, pinRequired, timeInForce, clientOrderNo };
}
