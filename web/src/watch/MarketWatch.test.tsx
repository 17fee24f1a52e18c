import { Profiler, useState } from "react";
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { createAppStore, type AppState, type AppStore } from "../app/store";
import { Providers } from "../test/services";
import { fakeSockets } from "../market/fakeSocket";
import { FEED_FLUSH_MS } from "../market";
import { MarketsBoard } from "../board/MarketsBoard";
import { PanelVisibleContext } from "../panelKit/visibility";
import { MarketWatch } from "./MarketWatch";
import { WATCHLISTS_KEY } from "./profiles";

// Rendering the whole table many times is slow on a loaded machine.
vi.setConfig({ testTimeout: 120_000 });

let socks: ReturnType<typeof fakeSockets>;
let store: AppStore;
let commits: number;

const quote = (symbol: string, bid: number, ask: number, extra: Record<string, unknown> = {}) => ({
  type: "quote",
  symbol,
  bid_ticks: Math.round(bid * 10_000),
  ask_ticks: Math.round(ask * 10_000),
  bid_qty: 100,
  ask_qty: 200,
  ...extra,
});
const trade = (symbol: string, price: number, qty = 10) => ({ type: "trade", symbol, price_ticks: Math.round(price * 10_000), qty });

function mount(initial: Partial<AppState> = {}) {
  store = createAppStore({ selectedExchange: "PSX", serverUrl: "http://127.0.0.1:3001", ...initial });
  render(
    <Providers store={store}>
      <Profiler id="watch" onRender={() => void commits++}>
        <MarketWatch socketFactory={socks.factory} />
      </Profiler>
    </Providers>,
  );
}

const flush = (ms = FEED_FLUSH_MS) => act(() => void vi.advanceTimersByTime(ms));
const feed = (...messages: unknown[]) => act(() => messages.forEach((m) => socks.last().send(m)));
const shownSymbols = () => [...document.querySelectorAll("tbody tr[data-row-id]")].map((tr) => tr.getAttribute("data-row-id"));
const rowOf = (symbol: string) => document.querySelector(`tbody tr[data-row-id="${symbol}"]`) as HTMLElement;
const cell = (symbol: string, index: number) => rowOf(symbol).querySelectorAll("td")[index] as HTMLElement;
const selection = () => store.stateRef.current.watchSelection as Record<string, unknown> | null;
const tab = (name: RegExp) => screen.getByRole("tab", { name });

beforeEach(() => {
  vi.useFakeTimers();
  socks = fakeSockets();
  commits = 0;
  localStorage.clear();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  localStorage.clear();
});

describe("Market Watch", () => {
  it("connects to the feed of the OMS host, fills from it and follows its prices", () => {
    mount();
    expect(socks.last().url).toBe("ws://127.0.0.1:3001/ws/feed");
    expect(screen.getByText("Connecting to live feed… ws://127.0.0.1:3001/ws/feed")).toBeTruthy();
    act(() => socks.last().open());
    flush();
    expect(screen.getByText("Live feed connected · waiting for quotes… ws://127.0.0.1:3001/ws/feed")).toBeTruthy();

    feed(quote("PSO", 300, 300.5), trade("HBL", 98.45, 500), quote("hbl", 98.4, 98.5));
    flush();
    expect(shownSymbols()).toEqual(["HBL", "PSO"]);
    expect(tab(/All market/).textContent).toBe("All market (2)");
    expect(cell("HBL", 3).textContent).toBe("98.40");
    expect(cell("HBL", 6).textContent).toBe("98.45");
    expect(cell("HBL", 3).className).toBe("cell-buy");
    expect(screen.getByText(/^Live MDGW · showing 2 of 2 scrips · All market · HBL$/)).toBeTruthy();

    // Nothing was selected: the first row shown became the selection.
    expect(selection()).toEqual({ symbol: "HBL", market: "REG", buy: "98.40", sell: "98.50", last: "98.45" });
    expect(rowOf("HBL").className).toContain("row-selected");

    // A new bid moves the selection's prices; the symbol and market stay.
    feed(quote("HBL", 98.42, 98.5));
    expect(selection()?.buy).toBe("98.40");
    flush();
    expect(selection()).toEqual({ symbol: "HBL", market: "REG", buy: "98.42", sell: "98.50", last: "98.45" });
  });

  it("renders once per flush however fast the feed sends", () => {
    mount();
    act(() => socks.last().open());
    feed(quote("A0", 1, 2));
    flush();
    commits = 0;
    // Ten thousand messages over one second, in bursts every 20 ms.
    for (let t = 0; t < 50; t++) {
      act(() => {
        for (let i = 0; i < 200; i++) socks.last().send(trade(`A${i % 100}`, 1 + t / 100 + i / 10_000));
        vi.advanceTimersByTime(20);
      });
    }
    flush();
    // Five flushes a second, each at most one render of the table and one of the
    // selection that follows it.
    expect(commits).toBeLessThanOrEqual(14);
    expect(cell("A99", 6).textContent).toBe((1 + 49 / 100 + 199 / 10_000).toFixed(2));
  });

  it("the Trade link opens a Buy ticket with the row's bid as the suggested price", () => {
    mount();
    act(() => socks.last().open());
    feed(quote("OGDC", 1270, 1271), quote("AKBL", 45.4, 45.5));
    flush();
    fireEvent.click(within(rowOf("OGDC")).getByText("Trade"));
    expect(store.stateRef.current.orderTicket).toEqual({ symbol: "OGDC", side: "BUY", marketCode: "REG", suggestPrice: "1270" });
    expect(selection()?.symbol).toBe("OGDC");
  });

  it("a profile shows its symbols in order, placeholders that cannot be clicked, and edits", () => {
    localStorage.setItem(WATCHLISTS_KEY, JSON.stringify({ "profile-1": ["hbl", "BATA"] }));
    mount({ watchSelection: { symbol: "HBL", market: "REG", buy: "—", sell: "—", last: "—" }, selectedSymbol: "HBL" });
    act(() => socks.last().open());
    feed(quote("HBL", 98.4, 98.5), quote("AGIL", 12.5, 12.6));
    flush();
    fireEvent.click(tab(/1st profile/));
    expect(shownSymbols()).toEqual(["HBL", "BATA"]);
    expect(document.querySelectorAll("thead th")).toHaveLength(16);
    expect(cell("BATA", 3).textContent).toBe("—");
    expect(cell("BATA", 15).textContent).toBe("×");

    fireEvent.click(rowOf("BATA"));
    expect(selection()?.symbol).toBe("HBL");

    const add = screen.getByLabelText("Add symbol") as HTMLInputElement;
    fireEvent.change(add, { target: { value: " hbl " } });
    expect(add.value).toBe(" HBL ");
    fireEvent.keyDown(add, { key: "Enter" });
    expect(screen.getByRole("alert").textContent).toBe("HBL is already in this profile.");
    fireEvent.change(add, { target: { value: "" } });
    expect(screen.queryByRole("alert")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Add" }));
    expect(screen.getByRole("alert").textContent).toBe("Enter a symbol.");
    fireEvent.change(add, { target: { value: "agil" } });
    fireEvent.click(screen.getByRole("button", { name: "Add" }));
    expect(shownSymbols()).toEqual(["HBL", "BATA", "AGIL"]);
    expect(add.value).toBe("");
    expect(JSON.parse(localStorage.getItem(WATCHLISTS_KEY)!)["profile-1"]).toEqual(["HBL", "BATA", "AGIL"]);

    // The "×" removes without selecting the row.
    fireEvent.click(cell("AGIL", 15).firstElementChild!);
    expect(shownSymbols()).toEqual(["HBL", "BATA"]);
    expect(selection()?.symbol).toBe("HBL");
  });

  it("the row menu offers Buy, Sell and Short, and Remove in an editable profile", () => {
    mount();
    act(() => socks.last().open());
    feed(quote("HBL", 98.4, 98.5), quote("PSO", 300, 301));
    flush();
    fireEvent.contextMenu(rowOf("PSO"), { clientX: 40, clientY: 50 });
    expect(selection()?.symbol).toBe("PSO");
    let menu = screen.getByRole("menu");
    expect(
      within(menu)
        .getAllByRole("menuitem")
        .map((b) => b.textContent),
    ).toEqual(["Buy", "Sell", "Short"]);
    expect(within(menu).getByText("Short").className).toBe("context-menu-item context-menu-item--short");
    fireEvent.click(within(menu).getByText("Sell"));
    expect(store.stateRef.current.orderTicket).toMatchObject({ symbol: "PSO", side: "SELL", suggestPrice: "301" });
    expect(screen.queryByRole("menu")).toBeNull();

    fireEvent.click(tab(/2nd profile/));
    fireEvent.contextMenu(rowOf("PSO"), { clientX: 40, clientY: 50 });
    menu = screen.getByRole("menu");
    expect(
      within(menu)
        .getAllByRole("menuitem")
        .map((b) => b.textContent),
    ).toEqual(["Buy", "Sell", "Short", "Remove PSO"]);
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("menu")).toBeNull();
    fireEvent.contextMenu(rowOf("PSO"), { clientX: 40, clientY: 50 });
    fireEvent.pointerDown(document.body);
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("a price of another market never rewrites the selection", () => {
    mount({ watchSelection: { symbol: "HBL", market: "FUT", buy: "1.00", sell: "2.00", last: "1.50" }, selectedSymbol: "HBL" });
    act(() => socks.last().open());
    feed(quote("HBL", 98.4, 98.5));
    flush();
    expect(selection()).toMatchObject({ market: "FUT", buy: "1.00" });
  });

  it("shows the feed's error and keeps the rows it had", () => {
    mount();
    act(() => socks.last().open());
    feed(quote("HBL", 98.4, 98.5));
    flush();
    act(() => socks.last().fail());
    flush();
    expect(shownSymbols()).toEqual(["HBL"]);
    expect(screen.getByText("Feed socket error · ws://127.0.0.1:3001/ws/feed")).toBeTruthy();
    flush(800);
    expect(socks.sockets).toHaveLength(2);
  });
});

describe("Market Watch under a flowing feed", () => {
  let setShown: (shown: boolean) => void = () => {};
  function Panel() {
    const [shown, set] = useState(true);
    setShown = set;
    return (
      <PanelVisibleContext.Provider value={shown}>
        <MarketWatch socketFactory={socks.factory} />
      </PanelVisibleContext.Provider>
    );
  }

  // The rows whose cells the next changes touch.
  function watchRows() {
    const touched = new Set<string>();
    const observer = new MutationObserver((records) => {
      for (const r of records) {
        const node = r.target instanceof Element ? r.target : r.target.parentElement;
        const id = node?.closest("tr")?.getAttribute("data-row-id");
        if (id) touched.add(id);
      }
    });
    observer.observe(document.querySelector("tbody")!, { subtree: true, childList: true, characterData: true, attributes: true });
    return () => {
      observer.takeRecords().forEach(() => {});
      const out = [...touched].sort();
      observer.disconnect();
      return out;
    };
  }

  beforeEach(() => {
    store = createAppStore({ selectedExchange: "PSX", serverUrl: "http://127.0.0.1:3001" });
    render(
      <Providers store={store}>
        <Panel />
      </Providers>,
    );
    act(() => socks.last().open());
    feed(trade("HBL", 98.45), trade("OGDC", 120), trade("PSO", 300), quote("PSO", 299.5, 300.5));
    flush();
  });

  it("behind another tab draws nothing, and shows the latest prices once shown again", async () => {
    act(() => setShown(false));
    const stop = watchRows();
    feed(trade("HBL", 99), trade("PSO", 301));
    flush();
    feed(trade("HBL", 99.5));
    flush();
    await Promise.resolve();
    expect(stop()).toEqual([]);
    expect(cell("HBL", 6).textContent).toBe("98.45");
    // The selection still follows the feed for the views that show it.
    expect(selection()?.last).toBe("99.50");

    act(() => setShown(true));
    expect(cell("HBL", 6).textContent).toBe("99.50");
    expect(cell("PSO", 6).textContent).toBe("301.00");
    expect(screen.getByText(/showing 3 of 3 scrips/)).toBeTruthy();
  });
});

describe("Market Watch in design mode", () => {
  it("dials nothing and shows the demo stocks moving, the same prices as the board", async () => {
    const dialled = vi.fn();
    vi.stubGlobal("WebSocket", dialled);
    try {
      store = createAppStore({ selectedExchange: "PSX", demoMode: true });
      render(
        <Providers store={store}>
          <MarketWatch socketFactory={socks.factory} />
          <MarketsBoard />
        </Providers>,
      );
      await act(async () => {});
      flush();
      const demo = ["AGIL", "AKBL", "BATA", "ENGRO", "FFC", "HBL", "LUCK", "OGDC", "PSO"];
      expect(shownSymbols()).toEqual(demo);
      // No MDGW is behind design mode: the hint names the demo quotes, not a live feed.
      expect(screen.getByText(/^Demo quotes · showing 9 of 9 scrips · All market · AGIL$/)).toBeTruthy();
      const lastOf = (symbol: string) => Number(cell(symbol, 6).textContent!.replace(/,/g, ""));
      const before = new Map(demo.map((s) => [s, lastOf(s)]));
      flush(900 * 5);
      const moved = demo.filter((s) => lastOf(s) !== before.get(s));
      expect(moved.length).toBeGreaterThan(0);
      // One window, one set of rows: the board shows the very prices Market Watch does.
      for (const s of demo) {
        const boardLast = document.querySelector(`.mb-table tr[data-symbol="${s}"] td:nth-child(3)`)!.textContent!;
        expect(Number(boardLast.replace(/,/g, ""))).toBe(lastOf(s));
      }
      expect(socks.sockets).toHaveLength(0);
      expect(dialled).not.toHaveBeenCalled();
      expect(document.body.textContent).not.toContain("Feed socket error");
    } finally {
      vi.unstubAllGlobals();
    }
  });
});
