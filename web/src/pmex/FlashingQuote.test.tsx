import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { FlashingQuote } from "./FlashingQuote";
import type { QuoteMap } from "./live";
import { PmexMarketWatch } from "./panels";

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe("FlashingQuote", () => {
  it("flashes the way the price moved, playing the fade again on the same element", () => {
    const { container, rerender } = render(<FlashingQuote value={10} />);
    const span = container.querySelector("span")!;
    const seen: [string, string, string][] = [];
    for (const value of [10, 11, 12, 9, 9, "x", 5]) {
      rerender(<FlashingQuote value={value} />);
      const now = container.querySelector("span")!;
      expect(now).toBe(span);
      seen.push([now.textContent!, now.className, now.getAttribute("data-flash")!]);
    }
    expect(seen).toEqual([
      ["10.0000", "pmex-quote", ""],
      ["11.0000", "pmex-quote pmex-flash-up", "up"],
      ["12.0000", "pmex-quote pmex-flash-up pmex-flash-again", "up"],
      ["9.0000", "pmex-quote pmex-flash-down", "down"],
      ["9.0000", "pmex-quote pmex-flash-down", "down"],
      ["—", "pmex-quote pmex-flash-down", "down"],
      // After a gap there is nothing to compare with: the last flash stays as it was.
      ["5.0000", "pmex-quote pmex-flash-down", "down"],
    ]);
  });
});

/** An IntersectionObserver that reports what the test says. */
class FakeObserver {
  static last: FakeObserver | null = null;
  readonly watched = new Set<Element>();
  constructor(readonly report: (entries: { target: Element; isIntersecting: boolean }[]) => void) {
    FakeObserver.last = this;
  }
  observe(el: Element) {
    this.watched.add(el);
  }
  unobserve(el: Element) {
    this.watched.delete(el);
  }
  disconnect() {
    this.watched.clear();
  }
}

const noop = () => undefined;

function Watch({ list, quotes, onPick = noop }: { list: string[]; quotes: QuoteMap; onPick?: (how: string, symbol: string) => void }) {
  return (
    <PmexMarketWatch
      watchList={list}
      quotes={quotes}
      active=""
      onSelect={(s) => onPick("select", s)}
      onOrder={(s) => onPick("order", s)}
      search=""
      setSearch={noop}
      onSearch={noop}
      status="open"
      subscribedCount={list.length}
    />
  );
}

const quotesOf = (bid: number) => Object.fromEntries(["A", "B", "C"].map((s) => [s, { symbol: s, bid, ask: bid + 1 }]));

describe("Market Watch rows out of view", () => {
  it("marks the rows out of view, watches new rows and lets removed ones go", () => {
    vi.stubGlobal("IntersectionObserver", FakeObserver);
    const { container, rerender } = render(<Watch list={["A", "B"]} quotes={{}} />);
    const io = FakeObserver.last!;
    const row = (s: string) => container.querySelector(`tr[data-symbol="${s}"]`)!;
    const symbols = () => [...io.watched].map((el) => el.getAttribute("data-symbol"));
    expect(symbols()).toEqual(["A", "B"]);
    act(() =>
      io.report([
        { target: row("A"), isIntersecting: true },
        { target: row("B"), isIntersecting: false },
      ]),
    );
    expect([row("A").hasAttribute("data-out-of-view"), row("B").hasAttribute("data-out-of-view")]).toEqual([false, true]);
    act(() => io.report([{ target: row("B"), isIntersecting: true }]));
    expect(row("B").hasAttribute("data-out-of-view")).toBe(false);
    rerender(<Watch list={["B", "C"]} quotes={{}} />);
    expect(symbols()).toEqual(["B", "C"]);
  });

  it("keeps what a row out of view showed and brings it up to date when it is back in view", () => {
    vi.stubGlobal("IntersectionObserver", FakeObserver);
    const list = ["A", "B", "C"];
    const { container, rerender } = render(<Watch list={list} quotes={quotesOf(1)} />);
    const io = FakeObserver.last!;
    const row = (s: string) => container.querySelector(`tr[data-symbol="${s}"]`)!;
    const shown = () => list.map((s) => [...row(s).querySelectorAll(".pmex-quote")].map((q) => q.textContent).join(" / "));
    act(() => io.report([{ target: row("B"), isIntersecting: false }]));
    rerender(<Watch list={list} quotes={quotesOf(2)} />);
    rerender(<Watch list={list} quotes={quotesOf(3)} />);
    expect(shown()).toEqual(["3.0000 / 4.0000", "1.0000 / 2.0000", "3.0000 / 4.0000"]);
    expect(row("B").querySelector(".pmex-quote")!.className).toBe("pmex-quote");
    act(() => io.report([{ target: row("B"), isIntersecting: true }]));
    expect(shown()).toEqual(["3.0000 / 4.0000", "3.0000 / 4.0000", "3.0000 / 4.0000"]);
    expect(row("B").querySelector(".pmex-quote")!.getAttribute("data-flash")).toBe("up");
  });

  it("selects the contract of the row clicked and opens an order for it", () => {
    const picks: string[][] = [];
    const { container } = render(<Watch list={["A", "B"]} quotes={quotesOf(1)} onPick={(how, s) => picks.push([how, s])} />);
    fireEvent.click(container.querySelector('tr[data-symbol="B"] .pmex-ask .pmex-quote')!);
    expect(picks).toEqual([
      ["select", "B"],
      ["order", "B"],
    ]);
  });
});
