import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { ReactNode } from "react";

import { ServicesProvider } from "../services";
import { installFakeIpc, removeFakeIpc, type FakeIpc } from "../test/fakeIpc";
import { fakeSockets } from "./fakeSocket";
import { FEED_FLUSH_MS } from "./marketFeed";
import { OMS_FLUSH_MS } from "./omsMarketStream";
import { createQuoteStore, QuoteStoreProvider, type QuoteStore } from "./quoteStore";
import { useMarketFeed } from "./useMarketFeed";
import { useOmsMarketStream } from "./useOmsMarketStream";
import { testServices } from "../test/services";

let services = testServices("oms");
let quotes: QuoteStore;
const wrapper = ({ children }: { children?: ReactNode }) => (
  <ServicesProvider services={services}>
    <QuoteStoreProvider store={quotes}>{children}</QuoteStoreProvider>
  </ServicesProvider>
);

beforeEach(() => {
  vi.useFakeTimers();
  services = testServices("oms");
  quotes = createQuoteStore();
});
afterEach(() => {
  cleanup();
  quotes.dispose();
  vi.useRealTimers();
});

describe("useMarketFeed", () => {
  it("opens nothing while disabled and reports idle", () => {
    const socks = fakeSockets();
    const { result } = renderHook(() => useMarketFeed({ enabled: false, socketFactory: socks.factory }), { wrapper });
    expect(result.current.feedStatus).toBe("idle");
    expect(socks.sockets).toHaveLength(0);
  });

  it("keeps its rows and its map across a change of market, reconnecting", () => {
    const socks = fakeSockets();
    const { result, rerender } = renderHook(
      (market: string) => useMarketFeed({ marketCode: market, serverUrl: "http://127.0.0.1:3001", socketFactory: socks.factory }),
      {
        initialProps: "REG",
        wrapper,
      },
    );
    const map = result.current.quotes;
    act(() => {
      socks.last().open();
      socks.last().send({ type: "trade", symbol: "HBL", price_ticks: 10000 });
      vi.advanceTimersByTime(FEED_FLUSH_MS);
    });
    const version = result.current.version;
    expect(result.current).toMatchObject({ feedStatus: "live", symbolCount: 1, feedUrl: "ws://127.0.0.1:3001/ws/feed" });
    rerender("FUT");
    expect(socks.sockets).toHaveLength(2);
    expect(socks.sockets[0].closed).toBe(true);
    expect(result.current.quotes).toBe(map);
    expect(map.get("HBL")?.marketCode).toBe("REG");
    act(() => {
      socks.last().open();
      socks.last().send({ type: "trade", symbol: "HBL", price_ticks: 20000 });
      vi.advanceTimersByTime(FEED_FLUSH_MS);
    });
    expect(result.current.version).toBeGreaterThan(version);
    expect(map.get("HBL")).toMatchObject({ marketCode: "FUT", lastPrice: 2, open: 1 });
  });
});

describe("views of one window", () => {
  it("two watch views share one socket and one flush; the last to close ends it", () => {
    const socks = fakeSockets();
    const useWatchFeed = () => useMarketFeed({ serverUrl: "http://127.0.0.1:3001", socketFactory: socks.factory });
    const a = renderHook(useWatchFeed, { wrapper });
    const b = renderHook(useWatchFeed, { wrapper });
    expect(socks.sockets).toHaveLength(1);
    act(() => {
      socks.last().open();
      socks.last().send({ type: "trade", symbol: "HBL", price_ticks: 10000 });
      vi.advanceTimersByTime(FEED_FLUSH_MS);
    });
    expect(b.result.current.quotes).toBe(a.result.current.quotes);
    expect([a.result.current.version, b.result.current.symbolCount]).toEqual([b.result.current.version, 1]);
    a.unmount();
    expect(socks.last().closed).toBe(false);
    b.unmount();
    expect(socks.last().closed).toBe(true);
  });
});

describe("useOmsMarketStream", () => {
  let fake: FakeIpc;
  beforeEach(() => {
    fake = installFakeIpc();
    fake.on("oms_sse_start", () => null);
    fake.on("oms_sse_stop", () => null);
  });
  afterEach(() => removeFakeIpc());

  it("merges seed ticks at once and stream ticks at the next flush", async () => {
    const seed = [{ symbol: "HBL", last: 98 }];
    const { result, unmount } = renderHook(
      () => useOmsMarketStream({ enabled: true, serverUrl: "http://127.0.0.1:3001", marketCode: "REG", seedTicks: seed }),
      { wrapper },
    );
    expect(result.current.version).toBe(1);
    expect(result.current.ticks.get("HBL")?.lastPrice).toBe(98);
    expect(result.current.feedStatus).toBe("connecting");
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    act(() => void fake.fire("oms-sse", JSON.stringify({ symbol: "HBL", last: 99 })));
    expect(result.current.version).toBe(1);
    act(() => void vi.advanceTimersByTime(OMS_FLUSH_MS));
    expect(result.current).toMatchObject({ version: 2, feedStatus: "live" });
    expect(result.current.ticks.get("HBL")?.lastPrice).toBe(99);
    unmount();
    await act(async () => {});
    expect(fake.calls("oms_sse_stop")).toHaveLength(1);
    expect(fake.listening("oms-sse")).toBe(false);
  });

  it("seeds merged again for a new market do not undo newer stream ticks", async () => {
    const seed = [{ symbol: "HBL", last: 98 }];
    const { result, rerender } = renderHook(
      (market: string) => useOmsMarketStream({ enabled: true, serverUrl: "http://127.0.0.1:3001", marketCode: market, seedTicks: seed }),
      { initialProps: "REG", wrapper },
    );
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    act(() => void fake.fire("oms-sse", JSON.stringify({ symbol: "HBL", last: 99 })));
    rerender("FUT");
    expect(result.current.ticks.get("HBL")?.lastPrice).toBe(99);
  });
});
