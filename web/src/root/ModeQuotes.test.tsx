import { act, cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { AppProvider, createAppStore } from "../app/store";
import { useQuoteStore, type QuoteStore } from "../market/quoteStore";
import { ModeQuotes } from "./ModeQuotes";

afterEach(cleanup);

describe("the window's quotes per mode", () => {
  it("a live session's quotes and streams end when design mode starts, and a re-render keeps the store", () => {
    const store = createAppStore({ selectedExchange: "PSX", user: { username: "1840" } });
    const seen: QuoteStore[] = [];
    function Probe() {
      seen.push(useQuoteStore());
      return null;
    }
    render(
      <AppProvider store={store}>
        <ModeQuotes>
          <Probe />
        </ModeQuotes>
      </AppProvider>,
    );
    const live = seen.at(-1)!;
    live.put({ symbol: "BAHL", lastPrice: 163.2, bidPrice: 163.1, askPrice: 163.3 }, "REG");
    const stop = vi.fn();
    live.hold("feed", () => ({ started: Promise.resolve(), stop }));

    act(() => store.patch({ marketCode: "FUT" }));
    expect(seen.at(-1)).toBe(live);

    act(() => store.resetSession());
    act(() => store.patch({ selectedExchange: "PSX", demoMode: true, user: { username: "demo" } }));
    const design = seen.at(-1)!;
    expect(design).not.toBe(live);
    expect(design.quotes.has("BAHL")).toBe(false);
    expect(stop).toHaveBeenCalledTimes(1);
  });
});
