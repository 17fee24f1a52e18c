import { act, cleanup, renderHook } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { WindowServices } from "../root/WindowServices";
import { AppProvider, createAppStore, type AppState, type AppStore } from "../app/store";
import { createServiceSettings } from "../services";
import { useEngineStatusPoller } from "./useEngineStatusPoller";
import { useTradingSocket } from "./useTradingSocket";

// A bridge whose answers the test hands out one by one, in any order.
interface Call {
  name: string;
  args: Record<string, unknown>;
  resolve: (value: unknown) => void;
  reject: (text: string) => void;
}

let calls: Call[];
let auto: (call: Call) => boolean;
let holdStops: boolean;

function installBridge() {
  calls = [];
  auto = () => false;
  holdStops = false;
  let nextId = 1;
  window.__QM_IPC__ = {
    label: "main",
    onEvent: null,
    post(text: string) {
      const m = JSON.parse(text);
      const name = m.kind === "command" ? `${m.cmd}${m.args?.path ? ` ${m.args.path}` : ""}` : m.fn;
      if (m.kind === "shell" && m.fn === "event.listen") return Promise.resolve(JSON.stringify(nextId++));
      if (m.kind === "shell") return Promise.resolve("null");
      return new Promise<string>((resolve, reject) => {
        const call: Call = {
          name,
          args: m.args,
          resolve: (v) => resolve(JSON.stringify(v)),
          reject: (t) => reject(new Error(t)),
        };
        calls.push(call);
        if (name === "trading_ws_stop" && !holdStops) call.resolve(null);
        else auto(call);
      });
    },
  };
}

const fire = (payload: unknown) => window.__QM_IPC__!.onEvent!("engine-trading", JSON.stringify(payload));
const named = (name: string) => calls.filter((c) => c.name === name);
const probe = (status: number, body: unknown) => ({ ok: status >= 200 && status < 300, status, body, authError: null });

function mount<T>(hook: () => T, initial: Partial<AppState> = {}): { store: AppStore; unmount: () => void } {
  const store = createAppStore({ user: { username: "1840", accountCodes: ["1840"] }, selectedExchange: "PSX", ...initial });
  const settings = createServiceSettings();
  const wrapper = ({ children }: { children?: ReactNode }) => (
    <AppProvider store={store}>
      <WindowServices settings={settings}>{children}</WindowServices>
    </AppProvider>
  );
  const { unmount } = renderHook(hook, { wrapper });
  return { store, unmount };
}

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  installBridge();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  delete window.__QM_IPC__;
});

describe("engine status poller", () => {
  function answerPoll(from: number, health: unknown, trading: unknown) {
    const polls = calls.slice(from, from + 3);
    for (const c of polls) {
      if (c.name.endsWith("/health")) c.resolve(health);
      else if (c.name.endsWith("/ready")) c.resolve(probe(200, { ready: false, tgw: "disconnected", mdgw: "disconnected" }));
      else c.resolve(trading);
    }
  }

  it("polls at once and every 8 seconds, and an older answer never overwrites a newer one", async () => {
    const { store } = mount(() => useEngineStatusPoller());
    await act(async () => {});
    expect(calls.map((c) => c.name)).toEqual(["engine_probe /health", "engine_probe /ready", "engine_probe /v1/trading-status"]);
    await act(() => vi.advanceTimersByTimeAsync(8_000));
    expect(calls).toHaveLength(6);

    // The second poll answers first: trading on. The first answers late: trading off.
    await act(async () => answerPoll(3, probe(200, { status: "ok" }), probe(200, { tradable: true })));
    expect(store.stateRef.current.tradable).toBe(true);
    await act(async () => answerPoll(0, probe(500, null), probe(503, { error: { code: "not_ready" } })));
    expect(store.stateRef.current).toMatchObject({ tradable: true, liveEnabled: true });
    expect(store.stateRef.current.engineStatus?.health?.text).toBe("Engine running");
  });

  it("a 401 from trading status outside UAT resets the session and leaves the status alone", async () => {
    const { store } = mount(() => useEngineStatusPoller(), { engineStatus: null });
    await act(async () => {});
    await act(async () => answerPoll(0, probe(200, { status: "ok" }), probe(401, null)));
    expect(store.stateRef.current.user).toBeNull();
    expect(store.stateRef.current.engineStatus).toBeNull();
    // No user, no polling.
    await act(() => vi.advanceTimersByTimeAsync(16_000));
    expect(calls).toHaveLength(3);
  });

  it("in UAT a 401 from trading status keeps the session, and engine health alone enables trading", async () => {
    const { store } = mount(() => useEngineStatusPoller(), { uatMode: true });
    await act(async () => {});
    await act(async () => answerPoll(0, probe(200, { status: "ok" }), probe(401, null)));
    expect(store.stateRef.current.user).not.toBeNull();
    expect(store.stateRef.current).toMatchObject({ tradable: true, liveEnabled: true });
    expect(store.stateRef.current.engineStatus?.trading?.text).toBe("UAT trading (account-1 / load_test)");
  });

  it.each([
    ["design mode", { demoMode: true }, true],
    ["no user", { user: null }, true],
    ["disabled (PMEX)", {}, false],
  ])("calls nothing in %s", async (_name, initial, enabled) => {
    mount(() => {
      useEngineStatusPoller({ enabled });
      useTradingSocket({ enabled });
    }, initial);
    await act(() => vi.advanceTimersByTimeAsync(20_000));
    expect(calls).toEqual([]);
  });
});

describe("trading socket", () => {
  it("retries a failed start every 5 seconds with the same cursor, and shows the failure", async () => {
    const { store } = mount(() => useTradingSocket());
    await act(async () => {});
    const [first] = named("trading_ws_start");
    expect(first!.args).toEqual({ engineUrl: "http://127.0.0.1:8080", origin: "quillmoor://localhost", cursor: null });
    await act(async () => first!.reject("Engine URL must start with http:// or https://"));
    expect(store.stateRef.current).toMatchObject({
      tradingWsStatus: "error",
      tradingWsError: "Engine URL must start with http:// or https://",
    });

    await act(() => vi.advanceTimersByTimeAsync(4_999));
    expect(named("trading_ws_start")).toHaveLength(1);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(named("trading_ws_start")).toHaveLength(2);
  });

  it("keeps the blotter from the stream; a stop on purpose publishes nothing more", async () => {
    const { store, unmount } = mount(() => useTradingSocket());
    await act(async () => {});
    await act(async () => named("trading_ws_start")[0]!.resolve(null));

    act(() => {
      fire({ type: "WS_STATUS", status: "connecting", anonymous: false });
      fire({ type: "WS_STATUS", status: "open" });
      fire({
        type: "snapshot",
        orders: [{ order_id: 17, symbol: "OGDC", side: "buy", qty: 10, price_ticks: 883200, state: "new" }],
        cursor: 41,
      });
      fire({ type: "order", order: { order_id: 18, symbol: "HBL", side: "sell", qty: 5, price_ticks: 984500, state: "new" }, cursor: 42 });
      fire({
        type: "order",
        order: { order_id: "17", symbol: "OGDC", side: "buy", qty: 10, filled: 10, price_ticks: 883200, state: "filled" },
        cursor: 43,
      });
    });
    const rows = store.stateRef.current.blotterOrders as { order: string; status: string }[];
    expect(rows.map((r) => [r.order, r.status])).toEqual([
      ["18", "new"],
      ["17", "filled"],
    ]);
    expect(store.stateRef.current).toMatchObject({ tradingWsStatus: "open", tradingCursor: 43 });

    unmount();
    expect(named("trading_ws_stop")).toHaveLength(1);
    // Events after the stop change nothing, and nothing starts again.
    const before = store.stateRef.current;
    fire({ type: "order", order: { order_id: 99 } });
    fire({ type: "WS_STATUS", status: "closed" });
    expect(store.stateRef.current).toBe(before);
    await act(() => vi.advanceTimersByTimeAsync(30_000));
    expect(named("trading_ws_start")).toHaveLength(1);
  });

  it("starts a stream that ended again with back-off, from the last cursor", async () => {
    auto = (c) => (c.name === "trading_ws_start" ? (c.resolve(null), true) : false);
    const { store } = mount(() => useTradingSocket());
    await act(async () => {});
    act(() => {
      fire({ type: "WS_STATUS", status: "open" });
      fire({ type: "order", order: { order_id: 5 }, cursor: 77 });
      // A read failure reports an error, then closed: one restart.
      fire({ type: "WS_STATUS", status: "error", error: "/ws/trading read error: reset" });
      fire({ type: "WS_STATUS", status: "closed" });
    });
    expect(store.stateRef.current.tradingWsStatus).toBe("closed");
    const startsAfter = async (ms: number) => {
      const before = named("trading_ws_start").length;
      await act(() => vi.advanceTimersByTimeAsync(ms - 1));
      expect(named("trading_ws_start")).toHaveLength(before);
      await act(() => vi.advanceTimersByTimeAsync(1));
      expect(named("trading_ws_start")).toHaveLength(before + 1);
    };
    await startsAfter(1_000);
    // The engine refuses the connection twice: the wait grows.
    act(() => fire({ type: "WS_STATUS", status: "error", error: "/ws/trading connect failed: refused" }));
    await startsAfter(2_000);
    act(() => fire({ type: "WS_STATUS", status: "error", error: "/ws/trading connect failed: refused" }));
    await startsAfter(4_000);
    // Open again: the next drop waits one second again.
    act(() => {
      fire({ type: "WS_STATUS", status: "open" });
      fire({ type: "WS_STATUS", status: "closed" });
    });
    await startsAfter(1_000);
    expect(named("trading_ws_start").map((c) => c.args.cursor)).toEqual([null, 77, 77, 77, 77]);
  });

  it("an engine error message leaves the stream running; the bridge's own end still restarts it", async () => {
    auto = (c) => (c.name === "trading_ws_start" ? (c.resolve(null), true) : false);
    const { store } = mount(() => useTradingSocket());
    await act(async () => {});
    act(() => {
      fire({ type: "WS_STATUS", status: "open" });
      fire({ type: "error", error: "risk limit reached" });
      fire({ type: "order", order: { order_id: 18 }, cursor: 203 });
    });
    expect(store.stateRef.current).toMatchObject({
      tradingWsStatus: "open",
      workspaceNotice: { text: "Trading WS: risk limit reached", tone: "warn" },
    });
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    expect(named("trading_ws_start")).toHaveLength(1);

    // The error counted as no restart: the first real end waits one second.
    act(() => fire({ type: "WS_STATUS", status: "closed" }));
    await act(() => vi.advanceTimersByTimeAsync(1_000));
    expect(named("trading_ws_start").map((c) => c.args.cursor)).toEqual([null, 203]);
  });

  it("once open again, reloads the engine's orders, keeping what the stream changed meanwhile", async () => {
    auto = (c) => (c.name === "trading_ws_start" ? (c.resolve(null), true) : false);
    const order = (id: number, state: string) => ({ order_id: id, symbol: "OGDC", side: "buy", qty: 10, price_ticks: 883200, state });
    const { store } = mount(() => useTradingSocket());
    await act(async () => {});
    act(() => {
      fire({ type: "WS_STATUS", status: "open" });
      fire({ type: "snapshot", orders: [order(1, "new"), order(2, "new")], cursor: 10 });
      fire({ type: "WS_STATUS", status: "closed" });
    });
    await act(() => vi.advanceTimersByTimeAsync(1_000));
    expect(named("engine_probe /v1/orders?account_id=1840")).toHaveLength(0);

    act(() => fire({ type: "WS_STATUS", status: "open" }));
    const [list] = named("engine_probe /v1/orders?account_id=1840");
    expect(list).toBeDefined();
    // Order 2 fills on the stream before the list arrives with its older state.
    act(() => fire({ type: "order", order: order(2, "filled"), cursor: 11 }));
    await act(async () => list!.resolve(probe(200, { orders: [order(1, "cancelled"), order(2, "new"), order(3, "new")] })));
    const rows = store.stateRef.current.blotterOrders as { order: string; status: string }[];
    expect(rows.map((r) => [r.order, r.status])).toEqual([
      ["3", "new"],
      ["2", "filled"],
      ["1", "cancelled"],
    ]);
  });

  it("a session the engine ended is not started again", async () => {
    auto = (c) => (c.name === "trading_ws_start" ? (c.resolve(null), true) : false);
    const { store } = mount(() => useTradingSocket());
    await act(async () => {});
    act(() => {
      fire({ type: "WS_STATUS", status: "open" });
      fire({ type: "session_end", error: "risk_kill" });
      fire({ type: "WS_STATUS", status: "closed" });
    });
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    expect(named("trading_ws_start")).toHaveLength(1);
    expect(store.stateRef.current.tradingWsStatus).toBe("closed");
  });

  it("restarts for a change of UAT mode and resumes after the last order seen", async () => {
    auto = (c) => (c.name === "trading_ws_start" ? (c.resolve(null), true) : false);
    const { store } = mount(() => useTradingSocket());
    await act(async () => {});
    act(() => fire({ type: "order", order: { order_id: 5 }, cursor: 77 }));
    holdStops = true;
    await act(async () => store.patch({ uatMode: true }));
    await act(async () => {});
    // Native runs the stop and the start in the order they were sent: no wait between.
    expect(calls.filter((c) => c.name.startsWith("trading_ws")).map((c) => c.name)).toEqual([
      "trading_ws_start",
      "trading_ws_stop",
      "trading_ws_start",
    ]);
    expect(named("trading_ws_start").map((c) => c.args.cursor)).toEqual([null, 77]);
  });
});
