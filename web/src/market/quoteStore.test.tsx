import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { createQuoteStore, QuoteStoreProvider, useQuoteStore, useQuoteVersion, type QuoteStore } from "./quoteStore";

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

  it("shares one stream among its holders and stops it when the last lets go", () => {
    const stop = vi.fn();
    const start = vi.fn(() => stop);
    const first = store.hold("oms-sse", start);
    const second = store.hold("oms-sse", start);
    expect(start).toHaveBeenCalledTimes(1);
    first();
    first();
    expect(stop).not.toHaveBeenCalled();
    second();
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
});
