import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { createAppStore, type AppState, type AppStore } from "../app/store";
import { createQuoteStore, QuoteStoreProvider } from "../market/quoteStore";
import { Providers } from "../test/services";
import { DetailedQuote } from "./DetailedQuote";
import { SectorPerformance } from "./SectorPerformance";
import { TopMovers } from "./TopMovers";

afterEach(() => {
  cleanup();
  localStorage.clear();
});

let store: AppStore;
function mount(node: React.ReactNode, initial: Partial<AppState> = {}) {
  store = createAppStore({ selectedExchange: "PSX", ...initial });
  render(<Providers store={store}>{node}</Providers>);
}

const metric = (label: string) => screen.getByText(label).parentElement!.querySelector(".tp-metric-value")!;

describe("Detailed Quote", () => {
  it("shows OGDC with nothing selected, follows the selection's symbol and keeps no other symbol's figures", async () => {
    const paths: string[] = [];
    mount(
      <DetailedQuote
        fetcher={async (path) => {
          paths.push(path);
          if (path.includes("HBL")) throw new Error("HBL is not known to the OMS");
          return { companyName: "Oil & Gas Development", bidPrice: 88.3, bidVolume: 1200, minPrice: 80, change: 0.5 };
        }}
      />,
      { marketCode: "FUT" },
    );
    expect(screen.getByText("Loading quote…")).toBeTruthy();
    expect(await screen.findByText("Change scrip by selecting a row in Market Watch or Scrip Browse")).toBeTruthy();
    expect(paths).toEqual(["/api/oms/market/detail?symbol=OGDC&market=FUT"]);
    const summary = within(screen.getByRole("group", { name: "Quote summary" }));
    expect(summary.getByText("Oil & Gas Development").parentElement!.title).toBe("Oil & Gas Development");
    expect(summary.getByText("1,200").className).toBe("dq-value cell-buy");
    expect(metric("Minimum Price").textContent).toBe("80.00");
    expect(metric("% Change").textContent).toBe("— %");
    expect(metric("Change").className).toBe("tp-metric-value cell-up");

    act(() => store.patch({ watchSelection: { symbol: "HBL", market: "REG", buy: null, sell: null, last: null } }));
    expect(await screen.findByText("HBL is not known to the OMS")).toBeTruthy();
    expect(paths.at(-1)).toBe("/api/oms/market/detail?symbol=HBL&market=FUT");
    expect(metric("Minimum Price").textContent).toBe("—");
  });
});

describe("Top 30 Movers and Sector Performance", () => {
  const ticks = Array.from({ length: 45 }, (_, i) => ({
    symbol: `S${i}`,
    change: i - 20,
    changePercent: i,
    totalVolume: i * 10,
    sector: i % 2 ? "Banks" : "",
  }));

  it("sorts by the chosen tab and cuts to 30", async () => {
    mount(<TopMovers fetcher={async () => ({ topMovers: [], ticks })} />);
    expect(await screen.findByText("Top 30 movers")).toBeTruthy();
    const first = () => document.querySelector("tbody tr")!.getAttribute("data-row-id");
    expect(first()).toBe("S44");
    fireEvent.click(screen.getByRole("tab", { name: "By Price Decrease" }));
    expect(screen.getByRole("tab", { name: "By Price Decrease" }).className).toBe("tp-tab is-active");
    expect(first()).toBe("S0");
  });

  it("sums sectors from the ticks when the snapshot has none, and keeps them after a failed refresh", async () => {
    let calls = 0;
    mount(
      <SectorPerformance
        fetcher={async () => {
          if (++calls > 1) throw new Error("OMS timed out");
          return { ticks };
        }}
      />,
    );
    expect(await screen.findByText("2 Sectors")).toBeTruthy();
    expect(screen.getByText("Other")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Refresh" }));
    expect(await screen.findByText("OMS timed out")).toBeTruthy();
    expect(screen.getByText("2 Sectors")).toBeTruthy();
  });

  it("says there is nothing after a first failure", async () => {
    mount(<TopMovers fetcher={async () => Promise.reject(new Error("Session expired"))} />);
    expect(await screen.findByText("Session expired")).toBeTruthy();
    expect(screen.getByText("No movers available")).toBeTruthy();
    expect(screen.getByText("Top 0 movers")).toBeTruthy();
  });
});

describe("the panels follow the window's live rows", () => {
  it("movers, sectors and the quote take the figures the stream delivers after their answer", async () => {
    vi.useFakeTimers();
    try {
      const quotes = createQuoteStore();
      store = createAppStore({
        selectedExchange: "PSX",
        watchSelection: { symbol: "HBL", market: "REG", buy: null, sell: null, last: null },
      });
      const snapshot = { ticks: [{ symbol: "HBL", lastPrice: 98, change: 1, totalVolume: 100, sector: "Banks" }] };
      render(
        <Providers store={store}>
          <QuoteStoreProvider store={quotes}>
            <TopMovers fetcher={async () => snapshot} />
            <SectorPerformance fetcher={async () => snapshot} />
            <DetailedQuote fetcher={async () => ({ lastPrice: 98, companyName: "Habib Bank" })} />
          </QuoteStoreProvider>
        </Providers>,
      );
      await act(async () => {});
      const moverRow = () => [...document.querySelectorAll(".top-movers tbody tr td")].map((td) => td.textContent);
      const sectorRow = () => [...document.querySelectorAll(".sector-performance tbody tr td")].map((td) => td.textContent);
      expect(moverRow().slice(2, 6)).toEqual(["98.00", "1.00", "—", "100"]);
      // The answer's ticks went into the window's store.
      expect(quotes.quotes.get("HBL")).toMatchObject({ lastPrice: 98, sector: "Banks" });

      quotes.put({ symbol: "HBL", ltp: 99.5, change: 2.5, Volume: 900 }, "REG");
      await act(async () => void vi.advanceTimersByTime(250));
      expect(moverRow().slice(2, 6)).toEqual(["99.50", "2.50", "—", "900"]);
      expect(sectorRow()).toEqual(["Banks", "900", "HBL", "900"]);
      const quote = within(document.querySelector(".detailed-quote") as HTMLElement);
      const figure = (label: string) => quote.getByText(label).parentElement!.querySelector(".tp-metric-value")!.textContent;
      expect([figure("Last Trade Price"), figure("Change"), figure("Volume")]).toEqual(["99.50", "2.50", "900"]);
    } finally {
      vi.useRealTimers();
    }
  });
});
