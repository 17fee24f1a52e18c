import { describe, expect, it, vi } from "vitest";

import { createAppStore, type AppState } from "../app/store";
import { mapEngineOrderToRow, type EngineOrderRow } from "../services";
import { handleTradingMessage, resumableCursor, type TradingContext } from "./tradingMessages";

const order = (id: unknown, fields: Record<string, unknown> = {}) => ({
  order_id: id,
  symbol: "OGDC",
  side: "buy",
  qty: 100,
  filled: 0,
  price_ticks: 883200,
  state: "new",
  ...fields,
});

function setup(initial: Partial<AppState> = {}, uat = false) {
  const store = createAppStore({ user: { username: "1840" }, ...initial });
  const resetSession = vi.fn(store.resetSession);
  const ctx: TradingContext = { stateRef: store.stateRef, patch: store.patch, resetSession, cursor: { current: null }, isUat: () => uat };
  const send = (...messages: unknown[]) => messages.forEach((m) => handleTradingMessage(m, ctx));
  const state = () => store.stateRef.current;
  const ids = () => state().blotterOrders.map((r) => (r as { order_id: unknown }).order_id);
  return { ctx, send, state, ids, resetSession };
}

describe("blotter from the trading stream", () => {
  it("a snapshot replaces the blotter newest first, drops unusable records and opens the stream", () => {
    const t = setup({ blotterOrders: [{ order_id: 1 } as EngineOrderRow], tradingWsStatus: "connecting" });
    t.send({ type: "snapshot", orders: [order(3), null, "x", order(5)], cursor: 40 });
    expect(t.ids()).toEqual([5, 3]);
    expect(t.state()).toMatchObject({ tradingCursor: 40, tradingWsStatus: "open" });
    expect(t.ctx.cursor.current).toBe(40);
  });

  it("a snapshot without a cursor clears the shown cursor but keeps the resume point", () => {
    const t = setup();
    t.send({ type: "snapshot", orders: [order(1)], cursor: 7 }, { type: "snapshot" });
    expect(t.ids()).toEqual([]);
    expect(t.state().tradingCursor).toBeNull();
    expect(t.ctx.cursor.current).toBe(7);
  });

  it("two order messages in one tick are both applied", () => {
    const t = setup();
    t.send({ type: "snapshot", orders: [order(1)], cursor: 1 });
    t.send({ type: "order", order: order(2), cursor: 2 }, { type: "order", order: order(3), cursor: 3 });
    expect(t.ids()).toEqual([3, 2, 1]);
    expect(t.state().tradingCursor).toBe(3);
  });

  it('an order already listed is replaced where it stands; 9 and "9" are the same order', () => {
    const t = setup();
    t.send({ type: "snapshot", orders: [order(9), order(17), order(4)] });
    t.send({ type: "order", order: order("9", { state: "filled", filled: 100 }) });
    expect(t.ids()).toEqual([17, "9", 4]);
    expect(t.state().blotterOrders[1]).toMatchObject({ status: "filled", filled: "100", side: "BUY", price: "88.32" });
  });

  it("an order message without a cursor shows the resume point", () => {
    const t = setup();
    t.send({ type: "snapshot", orders: [], cursor: 12 }, { type: "order", order: order(1) });
    expect(t.state().tradingCursor).toBe(12);
  });

  it("orders without an id are never merged into each other", () => {
    const t = setup();
    t.send({ type: "order", order: order(undefined, { symbol: "A" }) }, { type: "order", order: order(undefined, { symbol: "B" }) });
    expect(t.state().blotterOrders).toHaveLength(2);
  });

  it.each([
    ["an order message without an order", { type: "order", cursor: 5 }],
    ["a raw frame", { type: "raw", raw: "hello" }],
    ["an unknown type", { type: "heartbeat" }],
    ["a list", [1, 2]],
    ["a text", "snapshot"],
  ])("ignores %s", (_name, message) => {
    const t = setup({ blotterOrders: [mapEngineOrderToRow(order(1))!] });
    const before = t.state();
    t.send(message);
    expect(t.state()).toBe(before);
    expect(t.ctx.cursor.current).toBeNull();
  });

  it("keeps as resume point only a cursor the start command accepts", () => {
    expect([42, "42", 0, -1, 1.5, "4x", "", null, 2 ** 60].map(resumableCursor)).toEqual([42, 42, 0, null, null, null, null, null, null]);
    const t = setup();
    t.send({ type: "snapshot", orders: [], cursor: 8 }, { type: "order", order: order(1), cursor: "abc" });
    expect(t.ctx.cursor.current).toBe(8);
    expect(t.state().tradingCursor).toBe("abc");
  });
});

describe("status, acknowledgement, error and session end", () => {
  it.each([
    [
      { type: "WS_STATUS", status: "error", error: "/ws/trading connect failed: refused" },
      { tradingWsStatus: "error", tradingWsError: "/ws/trading connect failed: refused" },
    ],
    [
      { type: "WS_STATUS", status: "closed" },
      { tradingWsStatus: "closed", tradingWsError: null },
    ],
    [{ type: "ack", command_id: "cmd-1", order_id: 9 }, { lastCommandId: "cmd-1" }],
    [{ type: "ack", order_id: 9 }, { lastCommandId: "9" }],
    [{ type: "ack" }, { lastCommandId: null }],
    [
      { type: "error", error: "rate limited" },
      { tradingWsError: "rate limited", workspaceNotice: { text: "Trading WS: rate limited", tone: "warn" } },
    ],
    [{ type: "error" }, { tradingWsError: "trading socket error", workspaceNotice: { text: "Trading WS: error", tone: "warn" } }],
  ])("%j", (message, expected) => {
    const t = setup({ tradingWsError: "old", lastCommandId: "old" });
    t.send(message);
    expect(t.state()).toMatchObject(expected);
  });

  it("session_end turns trading off, and an unauthenticated one signs the user out", () => {
    const t = setup({ tradable: true, liveEnabled: true });
    t.send({ type: "session_end", error: "expired" });
    expect(t.state()).toMatchObject({ tradingWsStatus: "session_end", tradable: false, liveEnabled: false });
    expect(t.resetSession).not.toHaveBeenCalled();
    t.send({ type: "session_end", error: "unauthenticated" });
    expect(t.resetSession).toHaveBeenCalledTimes(1);
    expect(t.state().user).toBeNull();
  });

  it("in UAT mode session_end only sets the status", () => {
    const t = setup({ tradable: true, liveEnabled: true, uatMode: true }, true);
    t.send({ type: "session_end", error: "unauthenticated" });
    expect(t.state()).toMatchObject({ tradingWsStatus: "session_end", tradable: true, liveEnabled: true });
    expect(t.resetSession).not.toHaveBeenCalled();
  });
});
