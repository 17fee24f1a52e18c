import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { createAppStore, type AppState, type AppStore, type SelectionPrice } from "../app/store";
import { createQuoteStore, QuoteStoreProvider } from "../market/quoteStore";
import { Providers } from "../test/services";
import { DepthBoard, ILLUSTRATIVE_LABEL, type DepthMode } from "./DepthBoard";

interface Pending {
  path: string;
  resolve: (v: unknown) => void;
  reject: (e: unknown) => void;
}

let store: AppStore;
let pending: Pending[];
const fetcher = (path: string) => new Promise<unknown>((resolve, reject) => pending.push({ path, resolve, reject }));

function mount(initial: Partial<AppState> = {}, mode: DepthMode = "order") {
  store = createAppStore({ selectedExchange: "PSX", ...initial });
  render(
    <Providers store={store}>
      <DepthBoard mode={mode} fetcher={fetcher} />
    </Providers>,
  );
}

const sel = (symbol: string, buy: SelectionPrice = "88.30", sell: SelectionPrice = "88.35", market = "REG") => ({
  symbol,
  market,
  buy,
  sell,
  last: "88.32",
});
const answer = async (i: number, value: unknown) => act(async () => void pending[i]!.resolve(value));
const fail = async (i: number, message: string) => act(async () => void pending[i]!.reject(new Error(message)));
const book = {
  companyName: "Oil & Gas",
  sector: "Energy",
  lastPrice: 100,
  mbo: { buyLevels: [{ price: 99.5, quantity: 500, orderCount: 2 }], sellLevels: [{ price: 100.5, quantity: 700 }] },
};
const bodyRows = () => [...document.querySelectorAll("tbody tr")].map((tr) => [...tr.querySelectorAll("td")].map((td) => td.textContent));
const summary = () => [...document.querySelectorAll(".depth-summary-value")].map((e) => e.textContent);
const selection = () => store.stateRef.current.watchSelection;

beforeEach(() => {
  pending = [];
  localStorage.clear();
});
afterEach(() => {
  cleanup();
});

describe("DepthBoard", () => {
  it("asks the user to pick a symbol and shows dashes while nothing is selected", () => {
    mount();
    expect(screen.getByText("Select a symbol in Market Watch")).toBeTruthy();
    expect(summary()).toEqual(["—", "—", "—", "—", "—", "—"]);
    expect(pending).toHaveLength(0);
  });

  it("shows the real book, and a new price of the same symbol does not fetch it again", async () => {
    mount({ watchSelection: sel("OGDC") });
    expect(pending.map((p) => p.path)).toEqual(["/api/oms/market/detail?symbol=OGDC&market=REG"]);
    expect(screen.getByText("Loading depth…")).toBeTruthy();
    await answer(0, book);
    expect(bodyRows()[0]).toEqual(["", "500", "99.50", "100.50", "700", ""]);
    expect(bodyRows()).toHaveLength(8);
    expect(summary()).toEqual(["92.00", "500", "99.50", "100.50", "700", "108.00"]);
    expect(screen.getByText("Oil & Gas - Energy")).toBeTruthy();
    expect(screen.queryByText(ILLUSTRATIVE_LABEL)).toBeNull();

    act(() => store.patch({ watchSelection: sel("OGDC", "88.40", "88.45") }));
    expect(pending).toHaveLength(1);
    expect(bodyRows()[0]![2]).toBe("99.50");

    act(() => store.patch({ watchSelection: sel("HBL") }));
    expect(pending.map((p) => p.path)).toEqual([
      "/api/oms/market/detail?symbol=OGDC&market=REG",
      "/api/oms/market/detail?symbol=HBL&market=REG",
    ]);
    // Another symbol's book is not left under the new name.
    expect(screen.getByText("Loading depth…")).toBeTruthy();
  });

  it("drops an answer that arrives after the selection moved on", async () => {
    mount({ watchSelection: sel("OGDC") });
    act(() => store.patch({ watchSelection: sel("HBL") }));
    await answer(1, { ...book, companyName: "Habib Bank", sector: "" });
    await answer(0, book);
    expect(screen.getByText("Habib Bank")).toBeTruthy();
    expect(screen.queryByText("Oil & Gas - Energy")).toBeNull();
  });

  it("on a failure shows the error and a ladder labelled as illustrative, without made-up totals", async () => {
    mount({ watchSelection: sel("OGDC", "25.00", "—") });
    await fail(0, "OMS unavailable");
    expect(screen.getByText("OMS unavailable")).toBeTruthy();
    expect(screen.getByText(ILLUSTRATIVE_LABEL)).toBeTruthy();
    const rows = bodyRows();
    expect(rows.map((r) => r[2])).toEqual(["25.00", "24.95", "24.90", "24.85", "24.80", "24.75", "24.70", "24.65"]);
    expect(rows.every((r) => r[3] === "—")).toBe(true);
    expect(summary()).toEqual(["—", "—", "—", "—", "—", "—"]);
  });

  it("says so when the OMS answers no levels, and keeps the answer's own limits", async () => {
    mount({ watchSelection: sel("OGDC") });
    await answer(0, { lastPrice: 100, bidPrice: 99, askPrice: 101, mbo: { buyLevels: [] } });
    expect(screen.getByText("The OMS sent no depth levels for OGDC.")).toBeTruthy();
    expect(screen.getByText(ILLUSTRATIVE_LABEL)).toBeTruthy();
    expect(bodyRows()[0]![2]).toBe("99.00");
    expect(summary()).toEqual(["92.00", "—", "—", "—", "—", "108.00"]);
  });

  it("in design mode shows the design services' own book, with its totals and no warning", async () => {
    store = createAppStore({ selectedExchange: "PSX", demoMode: true, watchSelection: sel("OGDC") });
    render(
      <Providers store={store}>
        <DepthBoard mode="order" />
      </Providers>,
    );
    await screen.findByText("Oil & Gas Development Co. - Oil & Gas");
    expect(screen.queryByText(ILLUSTRATIVE_LABEL)).toBeNull();
    expect(document.querySelector(".terminal-panel-error")).toBeNull();
    expect(bodyRows()[0]!.slice(2, 4)).toEqual(["88.30", "88.35"]);
    expect(summary().every((v) => v !== "—")).toBe(true);
  });

  it("a symbol committed in the Scrip field carries no prices of the previous one", async () => {
    mount({ watchSelection: sel("OGDC"), marketCode: "REG" });
    const field = screen.getByPlaceholderText("SYMBOL") as HTMLInputElement;
    expect(field.value).toBe("OGDC");
    fireEvent.change(field, { target: { value: " hbl" } });
    expect(field.value).toBe(" HBL");
    fireEvent.keyDown(field, { key: "Enter" });
    expect(selection()).toEqual({ symbol: "HBL", market: "REG", buy: null, sell: null, last: null });
    expect(store.stateRef.current.selectedSymbol).toBe("HBL");
    // Leaving the field with the shown symbol changes nothing.
    act(() => store.patch({ watchSelection: sel("HBL") }));
    fireEvent.blur(field);
    expect(selection()?.buy).toBe("88.30");
  });

  it("a market change moves the app's market and drops the other market's prices", () => {
    mount({ watchSelection: sel("OGDC") });
    fireEvent.change(screen.getByRole("combobox"), { target: { value: "FUT" } });
    expect(store.stateRef.current.marketCode).toBe("FUT");
    expect(selection()).toEqual({ symbol: "OGDC", market: "FUT", buy: null, sell: null, last: null });
    expect(pending.at(-1)!.path).toBe("/api/oms/market/detail?symbol=OGDC&market=FUT");
  });

  it("the last trade follows the window's live row of the shown symbol and market; the book stays", async () => {
    const quotes = createQuoteStore({ flushMs: 250 });
    store = createAppStore({ selectedExchange: "PSX", watchSelection: sel("OGDC") });
    render(
      <Providers store={store}>
        <QuoteStoreProvider store={quotes}>
          <DepthBoard mode="order" fetcher={fetcher} />
        </QuoteStoreProvider>
      </Providers>,
    );
    await answer(0, book);
    const ltp = () => document.querySelector(".depth-ltp strong")!.textContent;
    expect(ltp()).toBe("100.00");
    quotes.put({ symbol: "OGDC", lastPrice: 101.25 }, "FUT");
    quotes.flushNow();
    await act(async () => {});
    expect(ltp()).toBe("100.00");
    act(() => {
      quotes.put({ symbol: "OGDC", lastPrice: 101.25 }, "REG");
      quotes.flushNow();
    });
    expect(ltp()).toBe("101.25");
    expect(bodyRows()[0]!.slice(1, 3)).toEqual(["500", "99.50"]);
    expect(pending).toHaveLength(1);
    quotes.dispose();
  });

  it("aggregates by price in price mode", async () => {
    mount({ watchSelection: sel("OGDC") }, "price");
    await answer(0, {
      mbp: {
        buyLevels: [
          { price: 88.3, quantity: 100, orderCount: 1 },
          { price: 88.3, quantity: 200 },
          { price: 88.3, quantity: 300, orderCount: 2 },
        ],
      },
    });
    expect(bodyRows()[0]!.slice(0, 3)).toEqual(["4", "600", "88.30"]);
    expect(document.querySelector("thead")!.textContent).toContain("Price");
  });
});
