import type { ReactNode } from "react";
import { act, cleanup, fireEvent, render, renderHook, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import { createAppStore, type AppState, type AppStore } from "../app/store";
import { Providers, testServices } from "../test/services";
import { ServicesProvider } from "../services";
import type { BoardRow } from "../market";
import { boardCells, historyLines, liveQuote, paneHeader, paneLevels } from "./cells";
import { LatestRequest } from "./latest";
import { MarketsBoard } from "./MarketsBoard";
import { indexLines, sectorChips, topGainers, topLosers } from "./overview";
import { pageOf } from "./paging";
import { useBoardDetail } from "./useBoardDetail";

afterEach(() => {
  cleanup();
});

describe("paging", () => {
  const rows = (n: number) => Array.from({ length: n }, (_, i) => i);
  it.each([
    [31, 5, 3, 3, 1],
    [31, 2, 2, 3, 15],
    [0, 1, 1, 1, 0],
    [15, 2, 1, 1, 15],
    [16, undefined, 1, 2, 15],
    [40, -3, 1, 3, 15],
  ])("%i rows asked for page %s show page %i of %i with %i rows", (n, asked, page, count, shown) => {
    const p = pageOf(rows(n), asked);
    expect([p.page, p.pageCount, p.rows.length]).toEqual([page, count, shown]);
  });
});

describe("board cells", () => {
  const row = (extra: Partial<BoardRow>): BoardRow => ({ symbol: "OGDC", ...extra });
  it.each([
    [{ state: "HALT" }, { status: "HALT", volume: "0", market: "—", last: "—", change: "—", up: true }],
    [
      { state: "", marketCode: "FUT", totalVolume: 1234567, lastPrice: 88.3 },
      { status: "OPN", volume: "1,234,567", market: "FUT", last: "88.30" },
    ],
    [
      { change: 1.5, changePercent: 0.456 },
      { change: "+1.50", changePercent: "0.46%", up: true },
    ],
    [
      { change: -0.2, changePercent: -1 },
      { change: "-0.20", changePercent: "-1.00%", up: false },
    ],
  ])("%j", (extra, want) => {
    expect(boardCells(row(extra))).toMatchObject(want);
  });
});

describe("detail pane", () => {
  it("takes mbp levels when mbo has none, and neither gives no depth", () => {
    const body = {
      mbo: { buyLevels: [] },
      mbp: { buyLevels: [{ price: 1, quantity: 1500.4, orderCount: 0 }], sellLevels: [{ price: 2, quantity: 3, orderCount: 4 }] },
    };
    expect(paneLevels(body)).toEqual({
      bids: [{ quantity: "1,500", price: "1.00", orders: "" }],
      asks: [{ quantity: "3", price: "2.00", orders: "4" }],
    });
    expect(paneLevels({})).toEqual({ bids: [], asks: [] });
    const many = Array.from({ length: 14 }, (_, i) => ({ price: i, quantity: 1 }));
    expect(paneLevels({ mbo: { buyLevels: many } }).bids).toHaveLength(10);
  });

  it("lays the live tick over the answer's quote in the header", () => {
    const body = { companyName: "Body Name", quote: { lastPrice: 80, netChange: 1.2, changePercent: 1.5 } };
    expect(paneHeader(body, { ...body.quote, lastPrice: 81, changePercent: 2 })).toEqual({
      companyName: "Body Name",
      last: "81.00",
      changeLine: "+1.20 (2.00%)",
      up: true,
    });
    expect(paneHeader({}, { netChange: "x" }).changeLine).toBe("0.00 (—%)");
  });

  it("takes the net change of a live tick with its price and percentage", () => {
    const body = { quote: { lastPrice: 80, netChange: 1.2, changePercent: 1.5, openPrice: 78.8 } };
    const quote = liveQuote(body, { symbol: "A", lastPrice: 79, change: -0.5, changePercent: -0.63 });
    expect(paneHeader(body, quote)).toMatchObject({ last: "79.00", changeLine: "-0.50 (-0.63%)", up: false });
    expect(quote.openPrice).toBe(78.8);
    expect(liveQuote(body, { symbol: "A", lastPrice: 81 }).netChange).toBe(1.2);
  });

  it("lists seven history days with dates cut to ten characters", () => {
    const history = Array.from({ length: 9 }, (_, i) => ({ time: `2026-09-0${i + 1}T00:00:00Z`, close: 10 + i, volume: i * 1000 }));
    const lines = historyLines({ history });
    expect(lines).toHaveLength(7);
    expect(lines[0]).toEqual({ date: "2026-09-01", close: "10.00", volume: "0" });
    expect(lines[2]!.volume).toBe("2,000");
  });
});

describe("overview", () => {
  const snapshot = {
    topMovers: [
      { symbol: "A", netChange: 1, changePercent: 2 },
      { symbol: "Z", netChange: 0, changePercent: 0 },
      { symbol: "B", netChange: -1, changePercent: -3 },
      ...Array.from({ length: 6 }, (_, i) => ({ symbol: `G${i}`, netChange: 1, changePercent: 1 })),
    ],
    exchangeStats: [{ name: "KSE100", currentIndex: 80000, netChange: -12.5, advances: 10 }],
    sectorPerformance: [
      { name: "Banks", netChange: 0 },
      { name: "Oil", netChange: -0.5 },
    ],
  };
  it("puts a zero change in neither box and keeps five a side", () => {
    expect(topGainers(snapshot).map((m) => m.symbol)).toEqual(["A", "G0", "G1", "G2", "G3"]);
    expect(topGainers(snapshot)[0]!.text).toBe("+2.00%");
    expect(topLosers(snapshot)).toEqual([{ symbol: "B", text: "-3.00%" }]);
  });
  it("reads index rows and sector chips", () => {
    expect(indexLines(snapshot)).toEqual([{ index: "KSE100", points: "80,000.00", change: "-12.50", up: false, advDec: "10/0" }]);
    expect(sectorChips(snapshot)).toEqual([
      { name: "Banks", text: "0.00%", up: true },
      { name: "Oil", text: "-0.50%", up: false },
    ]);
  });
});

describe("stale answers", () => {
  it("LatestRequest keeps only the newest request current", () => {
    const latest = new LatestRequest();
    const a = latest.begin();
    const b = latest.begin();
    expect([a(), b()]).toEqual([false, true]);
    latest.cancel();
    expect(b()).toBe(false);
  });

  it("useBoardDetail shows only the last symbol's answer and asks REG under ALL", async () => {
    const services = testServices("oms");
    const calls: { path: string; resolve: (v: unknown) => void; reject: (e: unknown) => void }[] = [];
    const fetcher = (path: string) =>
      new Promise<never>((resolve, reject) => calls.push({ path, resolve: resolve as (v: unknown) => void, reject }));
    const { result, rerender } = renderHook(({ symbol, segment }) => useBoardDetail(symbol, segment, fetcher), {
      initialProps: { symbol: "OGDC" as string | null, segment: "ALL" },
      wrapper: ({ children }: { children?: ReactNode }) => <ServicesProvider services={services}>{children}</ServicesProvider>,
    });
    expect(result.current).toEqual({ symbol: "OGDC", loading: true });
    rerender({ symbol: "HBL", segment: "FUT" });
    expect(calls.map((c) => c.path)).toEqual([
      "/api/oms/market/detail?symbol=OGDC&market=REG",
      "/api/oms/market/detail?symbol=HBL&market=FUT",
    ]);
    await act(async () => calls[1]!.reject(new Error("no such symbol")));
    await act(async () => calls[0]!.resolve({ companyName: "late" }));
    expect(result.current).toEqual({ symbol: "HBL", error: "no such symbol" });
    rerender({ symbol: null, segment: "FUT" });
    expect(result.current).toBeNull();
  });
});

describe("MarketsBoard (design mode)", () => {
  let store: AppStore;
  function mount(initial: Partial<AppState> = {}) {
    store = createAppStore({ selectedExchange: "PSX", demoMode: true, ...initial });
    render(
      <Providers store={store}>
        <MarketsBoard />
      </Providers>,
    );
  }
  const shown = () => [...document.querySelectorAll(".mb-table tbody tr")].map((tr) => tr.getAttribute("data-symbol"));

  it("loads, filters back to page 1, and opens and closes the detail of a row", async () => {
    mount({ marketPage: 4 });
    await screen.findByText("Markets");
    expect(screen.getByText("9 symbols loaded")).toBeTruthy();
    expect(screen.getByText("Page 1 of 1")).toBeTruthy();
    expect(shown()).toEqual(["AGIL", "AKBL", "BATA", "ENGRO", "FFC", "HBL", "LUCK", "OGDC", "PSO"]);
    await waitFor(() => expect(document.querySelector(".feed-pill")!.className).toBe("feed-pill live"));
    expect(screen.getByText("Live")).toBeTruthy();
    expect(screen.getByText("Market Overview")).toBeTruthy();

    act(() => store.patch({ marketPage: 3 }));
    fireEvent.change(screen.getByPlaceholderText("Search symbol or name..."), { target: { value: "bank" } });
    expect(store.stateRef.current.marketPage).toBe(1);
    expect(shown()).toEqual(["AKBL", "HBL"]);

    fireEvent.click(within(document.querySelector(".mb-table")!).getByText("HBL"));
    expect(store.stateRef.current.selectedSymbol).toBe("HBL");
    const pane = await screen.findByLabelText("HBL detail");
    expect(within(pane).getByText("Bids")).toBeTruthy();
    expect(document.querySelector("tr[data-symbol='HBL']")!.className).toBe("selected");

    fireEvent.click(screen.getByText("Close detail"));
    expect(store.stateRef.current.selectedSymbol).toBeNull();
    await waitFor(() => expect(screen.getByText("Market Overview")).toBeTruthy());
  });

  it("keeps only FUT rows under the FUT tab", async () => {
    mount();
    await screen.findByText("Markets");
    fireEvent.click(screen.getByRole("button", { name: "FUT" }));
    expect(store.stateRef.current.marketSegmentFilter).toBe("FUT");
    expect(screen.getByText("No symbols match your filters.")).toBeTruthy();
    expect(screen.getByRole("button", { name: "FUT" }).className).toBe("mb-tab active");
  });
});
