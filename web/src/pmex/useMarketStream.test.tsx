import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { ReactNode } from "react";

import { createQuoteStore, QuoteStoreProvider } from "../market/quoteStore";
import { ServicesProvider, createServiceSettings, createServices } from "../services";
import { installFakeIpc, removeFakeIpc, type FakeIpc } from "../test/fakeIpc";
import { PMEX_MARKET_EVENT, usePmexMarketStream } from "./useMarketStream";

let fake: FakeIpc;
beforeEach(() => {
  vi.useFakeTimers();
  fake = installFakeIpc();
  fake.on("pmex_market_ws_start", () => null);
  fake.on("pmex_market_ws_stop", () => null);
});
afterEach(() => {
  cleanup();
  removeFakeIpc();
  vi.useRealTimers();
});

const flush = () => act(async () => void (await vi.advanceTimersByTimeAsync(0)));
const send = (payload: unknown) => act(() => void fake.fire(PMEX_MARKET_EVENT, JSON.stringify(payload)));
const starts = () => fake.calls("pmex_market_ws_start").map((m) => m.args);

// The window's store as the root makes it, with the OMS views' slower clock.
function mount(symbols: string[], enabled = true, store = createQuoteStore()) {
  const services = createServices("pmex", { settings: createServiceSettings() });
  const wrapper = ({ children }: { children?: ReactNode }) => (
    <ServicesProvider services={services}>
      <QuoteStoreProvider store={store}>{children}</QuoteStoreProvider>
    </ServicesProvider>
  );
  const hook = renderHook(({ list, on }) => usePmexMarketStream(list, on), {
    initialProps: { list: symbols, on: enabled },
    wrapper,
  });
  return { ...hook, store };
}

describe("usePmexMarketStream", () => {
  it("starts once for the cleaned list, and not again for a new array of the same symbols", async () => {
    const { result, rerender } = mount([" A ", "A", "", "B"]);
    await flush();
    expect(starts()).toEqual([{ symbols: ["A", "B"], interval: 0.2 }]);
    expect(result.current).toMatchObject({ status: "connecting", subscribedCount: 2, capped: false });
    rerender({ list: ["A", "B"], on: true });
    await flush();
    expect(starts()).toHaveLength(1);
  });

  it("restarts after closed or error with 1, 2, 4, 8, 15, 15 s; open resets; doubled errors restart once", async () => {
    const { result } = mount(["A"]);
    await flush();
    const waits: number[] = [];
    for (let i = 0; i < 6; i++) {
      send({ type: "WS_STATUS", status: i % 2 ? "error" : "closed", error: "gone" });
      send({ type: "WS_STATUS", status: "error" });
      const before = starts().length;
      let waited = 0;
      while (starts().length === before) {
        await act(async () => void (await vi.advanceTimersByTimeAsync(500)));
        waited += 500;
      }
      expect(starts().length).toBe(before + 1);
      waits.push(waited);
    }
    expect(waits).toEqual([1000, 2000, 4000, 8000, 15000, 15000]);
    expect(result.current.status).toBe("reconnecting");
    expect(result.current.error).toBe("gone");
    send({ type: "WS_STATUS", status: "open" });
    send({ type: "WS_STATUS", status: "closed" });
    await act(async () => void (await vi.advanceTimersByTimeAsync(1000)));
    expect(starts()).toHaveLength(8);
  });

  it("a rejected start falls back without a restart", async () => {
    fake.on("pmex_market_ws_start", () => {
      throw "PMEX session is not authenticated";
    });
    const { result } = mount(["A"]);
    await flush();
    expect(result.current).toMatchObject({ status: "fallback", error: "PMEX session is not authenticated" });
    await act(async () => void (await vi.advanceTimersByTimeAsync(60000)));
    expect(starts()).toHaveLength(1);
  });

  it("ticks land whole in the window's store and reach the view at most once per 200 ms", async () => {
    const { result, store } = mount(["A"]);
    await flush();
    let flushes = 0;
    const off = store.subscribe(() => flushes++);
    for (let i = 0; i < 40; i++) send({ type: "tick", symbol: "A", bid: 100 + i, ask: 200, time_msc: 1_700_000_000_000 + i });
    send({ type: "raw", value: "x" });
    expect(result.current.status).toBe("open");
    expect(result.current.quotes).toEqual({});
    await act(async () => void (await vi.advanceTimersByTimeAsync(199)));
    expect(flushes).toBe(0);
    await act(async () => void (await vi.advanceTimersByTimeAsync(1)));
    expect(flushes).toBe(1);
    // The record as the gateway sent it, not the OMS tick shape.
    expect(result.current.quotes.A).toEqual({ type: "tick", symbol: "A", bid: 139, ask: 200, time_msc: 1_700_000_000_039 });
    expect(result.current.lastMessageAt).not.toBeNull();
    off();
  });

  it("views of one window streaming the same list share one start and one restart", async () => {
    const store = createQuoteStore();
    const first = mount(["A", "B"], true, store);
    const second = mount([" A", "A", "B "], true, store);
    await flush();
    expect(starts()).toHaveLength(1);
    send({ type: "WS_STATUS", status: "closed" });
    await act(async () => void (await vi.advanceTimersByTimeAsync(1000)));
    expect(starts()).toHaveLength(2);
    expect([first.result.current.status, second.result.current.status]).toEqual(["reconnecting", "reconnecting"]);
    // The run outlives the first view; it ends with the last.
    first.unmount();
    send({ type: "WS_STATUS", status: "closed" });
    await act(async () => void (await vi.advanceTimersByTimeAsync(2000)));
    expect(starts()).toHaveLength(3);
    second.unmount();
    send({ type: "WS_STATUS", status: "closed" });
    await act(async () => void (await vi.advanceTimersByTimeAsync(60000)));
    expect(starts()).toHaveLength(3);
  });

  it("a late stop never ends a newer stream: commands go out one at a time, in order", async () => {
    let release: () => void = () => {};
    const first = mount(["A"]);
    await flush();
    // The stop's answer is held back until released.
    const post = fake.ipc.post.bind(fake.ipc);
    fake.ipc.post = async (text) => {
      if (text.includes("pmex_market_ws_stop")) await new Promise<void>((r) => (release = r));
      return post(text);
    };
    first.unmount();
    mount(["B"]);
    await flush();
    const order = () =>
      fake
        .messages()
        .filter((m) => m.cmd?.startsWith("pmex_market_ws"))
        .map((m) => m.cmd);
    expect(order()).toEqual(["pmex_market_ws_start"]);
    release();
    await flush();
    expect(order()).toEqual(["pmex_market_ws_start", "pmex_market_ws_stop", "pmex_market_ws_start"]);
  });

  it("is idle without symbols and does nothing native", async () => {
    const { result } = mount([], true);
    await flush();
    expect(result.current.status).toBe("idle");
    expect(starts()).toHaveLength(0);
  });
});
