// Completed trades rebuilt from deals and the order history, one per position.
import { finiteNumber, present } from "../services/values";
import { timeSortKey, type Row } from "./rules";

export interface CompletedTrade {
  positionId: string;
  ticket: unknown;
  symbol: string;
  side: "BUY" | "SELL";
  volume: number;
  openTime: unknown;
  openPrice: number;
  closeTime: unknown;
  closePrice: number;
  sl: unknown;
  tp: unknown;
  profit: number;
  change: number | null;
}

export function dealEntry(deal: Row): "in" | "out" | null {
  const entry = deal.entry;
  if (typeof entry === "string") {
    const upper = entry.toUpperCase();
    if (upper.includes("OUT")) return "out";
    if (upper.includes("IN")) return "in";
    return null;
  }
  if (entry === 0) return "in";
  if (entry === 1 || entry === 2 || entry === 3) return "out";
  return null;
}

export function recordSide(record: Row): string {
  const type = record.type;
  if (typeof type === "string") {
    const upper = type.toUpperCase();
    if (upper.includes("BUY")) return "BUY";
    if (upper.includes("SELL")) return "SELL";
    return type;
  }
  if (type === 0) return "BUY";
  if (type === 1) return "SELL";
  return present(type) ? String(type) : "—";
}

const num = (v: unknown) => finiteNumber(v) ?? 0;

export function weightedPrice(deals: Row[]): number {
  const volume = deals.reduce((sum, d) => sum + num(d.volume), 0);
  if (volume === 0) return num(deals[0]?.price);
  return deals.reduce((sum, d) => sum + num(d.price) * num(d.volume), 0) / volume;
}

const positionIdOf = (r: Row): string | null => {
  const id = present(r.position_id) ? r.position_id : present(r.position) ? r.position : null;
  return id === null ? null : String(id);
};

export function buildTradeHistory(deals: Row[], orders: Row[]): CompletedTrade[] {
  const firstOrder = new Map<string, Row>();
  for (const order of orders) {
    const id = positionIdOf(order);
    if (id === null) continue;
    const held = firstOrder.get(id);
    if (!held || timeSortKey(order.time_setup) < timeSortKey(held.time_setup)) firstOrder.set(id, order);
  }

  const groups = new Map<string, Row[]>();
  for (const deal of deals) {
    const id = positionIdOf(deal);
    const side = recordSide(deal);
    if (id === null || !present(deal.symbol) || (side !== "BUY" && side !== "SELL")) continue;
    const group = groups.get(id) ?? [];
    group.push(deal);
    groups.set(id, group);
  }

  const trades: CompletedTrade[] = [];
  for (const [positionId, group] of groups) {
    const sorted = [...group].sort((a, b) => timeSortKey(a.time) - timeSortKey(b.time));
    const opening = sorted.filter((d) => dealEntry(d) === "in");
    const closing = sorted.filter((d) => dealEntry(d) === "out");
    if (opening.length === 0 || closing.length === 0) continue;
    const first = opening[0]!;
    const order = firstOrder.get(positionId);
    const side = recordSide(first) as "BUY" | "SELL";
    const openPrice = weightedPrice(opening);
    const closePrice = weightedPrice(closing);
    const ticket = [order?.ticket, first.order, first.ticket].find(present) ?? positionId;
    const change = openPrice !== 0 ? ((side === "BUY" ? closePrice - openPrice : openPrice - closePrice) / openPrice) * 100 : null;
    trades.push({
      positionId,
      ticket,
      symbol: String(first.symbol),
      side,
      volume: opening.reduce((sum, d) => sum + num(d.volume), 0),
      openTime: first.time,
      openPrice,
      closeTime: closing[closing.length - 1]!.time,
      closePrice,
      sl: order?.sl,
      tp: order?.tp,
      profit: sorted.reduce((sum, d) => sum + num(d.profit) + num(d.commission) + num(d.swap) + num(d.fee), 0),
      change,
    });
  }
  return trades.sort((a, b) => timeSortKey(b.closeTime) - timeSortKey(a.closeTime));
}
