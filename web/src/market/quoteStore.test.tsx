import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import {
  createQuoteStore,
  QuoteStoreProvider,
  useQuoteSnapshot,
  useQuoteStore,
  useQuoteVersion,
  type QuoteIdle,
  type QuoteStore,
} from "./quoteStore";

let store: QuoteStore;
beforeEach(() => {
  vi.useFakeTimers();
  store = createQuoteStore({ flushMs: 250 });
});
afterEach(() => {
  cleanup();
  store.dispose();
  vi.useRealTimers();
});

describe("quote store", () => {
  it("moves its version once per flush that changed the map, however many ticks came", () => {
    const heard = vi.fn();
    store.subscribe(heard);
    for (let i = 0; i < 500; i++) store.put({ symbol: "HBL", last: 98 + i / 100 }, "REG");
    expect(store.version()).toBe(0);
    vi.advanceTimersByTime(250);
    expect([store.version(), heard.mock.calls.length]).toEqual([1, 1]);
    expect(store.quotes.get("HBL")?.lastPrice).toBe(102.99);
    // A quiet interval, and a record without a symbol, change nothing.
    store.put({ last: 1 }, "REG");
    vi.advanceTimersByTime(1_000);
    expect([store.version(), heard.mock.calls.length]).toEqual([1, 1]);
  });

  it("keeps newer fields over an answer that was asked for before them", () => {
    const asked = store.nextStamp();
    store.put({ symbol: "OGDC", last: 90 }, "REG");
    store.putAsOf({ symbol: "OGDC", last: 88, sector: "Oil & Gas" }, "REG", asked);
    expect(store.quotes.get("OGDC")).toMatchObject({ lastPrice: 90, sector: "Oil & Gas" });
  });

  it("keeps a source's own records whole, moving the one version at the one flush", () => {
    // The clock already runs at 250 ms when a source asks for 200.
    store.put({ symbol: "HBL", last: 98 }, "REG");
    vi.advanceTimersByTime(100);
    const pmex = store.records<Record<string, unknown>>("pmex-market", { flushMs: 200 });
    expect(store.records("pmex-market")).toBe(pmex);
    const heard = vi.fn();
    store.subscribe(heard);
    const raw = { type: "tick", symbol: "GOLD", bid: 1.5, ask: 1.6, time_msc: 1_700_000_000_123 };
    pmex.put("GOLD", { symbol: "GOLD", bid: 1.4 });
    pmex.put("GOLD", raw);
    vi.advanceTimersByTime(199);
    expect(heard).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect([store.version(), heard.mock.calls.length]).toEqual([1, 1]);
    expect(pmex.records.get("GOLD")).toBe(raw);
    expect(store.quotes.get("HBL")?.lastPrice).toBe(98);
    const shown = pmex.snapshot();
    expect(shown).toEqual({ GOLD: raw });
    // Other sources moving the version leave the snapshot as it was.
    store.put({ symbol: "HBL", last: 99 }, "REG");
    vi.advanceTimersByTime(200);
    expect([store.version(), pmex.snapshot()]).toEqual([2, shown]);
    expect(pmex.snapshot()).toBe(shown);
    pmex.clear();
    pmex.clear();
    vi.advanceTimersByTime(200);
    expect([store.version(), pmex.snapshot()]).toEqual([3, {}]);
    vi.advanceTimersByTime(1_000);
    expect(store.version()).toBe(3);
  });

  it("shares one stream among its holders and stops it when the last lets go", async () => {
    const stop = vi.fn();
    const start = vi.fn(() => ({ started: Promise.reject(new Error("refused")), stop }));
    const first = store.hold("oms-sse", start);
    const second = store.hold("oms-sse", start);
    expect(start).toHaveBeenCalledTimes(1);
    // Both holders hear how the one start went.
    await expect(first.started).rejects.toThrow("refused");
    await expect(second.started).rejects.toThrow("refused");
    first.release();
    first.release();
    expect(stop).not.toHaveBeenCalled();
    second.release();
    expect(stop).toHaveBeenCalledTimes(1);
    store.hold("oms-sse", start);
    expect(start).toHaveBeenCalledTimes(2);
    store.dispose();
    expect(stop).toHaveBeenCalledTimes(2);
  });

  it("two views of one window render together at one flush", () => {
    const renders: number[] = [];
    function View() {
      const version = useQuoteVersion();
      const quotes = useQuoteStore().quotes;
      renders.push(version);
      return <span>{quotes.get("HBL")?.lastPrice ?? "—"}</span>;
    }
    const { container } = render(
      <QuoteStoreProvider store={store}>
        <View />
        <View />
      </QuoteStoreProvider>,
    );
    for (let i = 0; i < 20; i++) store.put({ symbol: "HBL", last: 100 + i }, "REG");
    act(() => void vi.advanceTimersByTime(250));
    expect(renders).toEqual([0, 0, 1, 1]);
    expect(container.textContent).toBe("119119");
  });

  it("a view of one map renders only at flushes that changed that map, or a status", () => {
    const renders = { oms: 0, feed: 0 };
    const feed = store.records<{ last: number }>("feed");
    function Oms() {
      useQuoteSnapshot();
      renders.oms++;
      return null;
    }
    function Feed() {
      useQuoteSnapshot(feed.records);
      renders.feed++;
      return null;
    }
    render(
      <QuoteStoreProvider store={store}>
        <Oms />
        <Feed />
      </QuoteStoreProvider>,
    );
    const steps: [string, () => void, { oms: number; feed: number }][] = [
      ["a feed row", () => feed.put("HBL", { last: 1 }), { oms: 1, feed: 2 }],
      ["an OMS row", () => store.put({ symbol: "HBL", last: 2 }, "REG"), { oms: 2, feed: 2 }],
      ["a status", () => store.touch(), { oms: 3, feed: 3 }],
      ["nothing", () => undefined, { oms: 3, feed: 3 }],
    ];
    for (const [name, step, want] of steps) {
      step();
      act(() => void vi.advanceTimersByTime(250));
      expect({ name, ...renders }).toEqual({ name, ...want });
    }
  });

  it("an idle view follows only its one row, and is current again once shown", () => {
    const feed = store.records<{ last: number }>("feed");
    const shown: string[] = [];
    function View({ idle }: { idle: QuoteIdle }) {
      const { quotes } = useQuoteSnapshot(feed.records, idle);
      shown.push(`${quotes.get("HBL")?.last ?? "-"}/${quotes.get("UBL")?.last ?? "-"}`);
      return null;
    }
    const at = (idle: QuoteIdle) => (
      <QuoteStoreProvider store={store}>
        <View idle={idle} />
      </QuoteStoreProvider>
    );
    const hidden = { idle: true, follow: "HBL" };
    const { rerender } = render(at(hidden));
    const flush = (symbol: string, last: number) => {
      feed.put(symbol, { last });
      act(() => void vi.advanceTimersByTime(250));
    };
    flush("UBL", 1);
    expect(shown).toEqual(["-/-"]);
    flush("HBL", 2);
    expect(shown).toEqual(["-/-", "2/1"]);
    flush("UBL", 3);
    expect(shown).toHaveLength(2);
    rerender(at({ idle: false, follow: "HBL" }));
    expect(shown.at(-1)).toBe("2/3");
    flush("UBL", 4);
    expect(shown.at(-1)).toBe("2/4");
  });
});
