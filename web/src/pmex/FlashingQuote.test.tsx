import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { FlashingQuote } from "./FlashingQuote";
import type { QuoteMap } from "./live";
import { PmexMarketWatch } from "./panels";
import { coveredBand, sightParts, type Cover } from "./useOutOfView";

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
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
  static all: FakeObserver[] = [];
  readonly watched = new Set<Element>();
  constructor(
    readonly report: (entries: { target: Element; isIntersecting: boolean }[]) => void,
    readonly options: IntersectionObserverInit = {},
  ) {
    FakeObserver.all.push(this);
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

function Watch({
  list,
  quotes,
  onPick = noop,
  cover,
}: {
  list: string[];
  quotes: QuoteMap;
  onPick?: (how: string, symbol: string) => void;
  cover?: Cover;
}) {
  return (
    <PmexMarketWatch
      cover={cover}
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

// The list's observers: the one of the view itself, and the one of the view and its near rows.
const observerOf = (rootMargin: string) => FakeObserver.all.findLast((o) => o.options.rootMargin === rootMargin)!;
const exactly = () => observerOf("0px");
const near = () => observerOf("120px 0px");

const quotesOf = (bid: number) => Object.fromEntries(["A", "B", "C"].map((s) => [s, { symbol: s, bid, ask: bid + 1 }]));

describe("Market Watch rows out of view", () => {
  it("marks the rows out of view, watches new rows and lets removed ones go", () => {
    vi.stubGlobal("IntersectionObserver", FakeObserver);
    FakeObserver.all = [];
    const { container, rerender } = render(<Watch list={["A", "B"]} quotes={{}} />);
    const io = exactly();
    const row = (s: string) => container.querySelector(`tr[data-symbol="${s}"]`)!;
    const symbols = () => [...exactly().watched].map((el) => el.getAttribute("data-symbol"));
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
    FakeObserver.all = [];
    const list = ["A", "B", "C"];
    const { container, rerender } = render(<Watch list={list} quotes={quotesOf(1)} />);
    const row = (s: string) => container.querySelector(`tr[data-symbol="${s}"]`)!;
    const shown = () => list.map((s) => [...row(s).querySelectorAll(".pmex-quote")].map((q) => q.textContent).join(" / "));
    // C is just past the view: it keeps up (without a fade), so it is current when it shows.
    act(() => {
      near().report([{ target: row("B"), isIntersecting: false }]);
      exactly().report([
        { target: row("B"), isIntersecting: false },
        { target: row("C"), isIntersecting: false },
      ]);
    });
    rerender(<Watch list={list} quotes={quotesOf(2)} />);
    rerender(<Watch list={list} quotes={quotesOf(3)} />);
    expect(shown()).toEqual(["3.0000 / 4.0000", "1.0000 / 2.0000", "3.0000 / 4.0000"]);
    expect(row("B").querySelector(".pmex-quote")!.className).toBe("pmex-quote");
    expect(row("C").hasAttribute("data-out-of-view")).toBe(true);
    act(() => near().report([{ target: row("B"), isIntersecting: true }]));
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

describe("rows beneath the order window", () => {
  const list = { top: 100, bottom: 400, left: 0, right: 268 };
  const prices = { left: 120, right: 260 };
  it.each([
    ["over the price columns, across the middle", { top: 150, bottom: 350, left: 40, right: 1140 }, { top: 50, bottom: 250 }],
    ["past the whole list", { top: 0, bottom: 900, left: 100, right: 900 }, { top: 0, bottom: 300 }],
    ["leaving the ask column in sight", { top: 150, bottom: 350, left: 40, right: 200 }, null],
    ["leaving the bid column in sight", { top: 150, bottom: 350, left: 130, right: 900 }, null],
    ["below the list", { top: 420, bottom: 700, left: 0, right: 900 }, null],
  ])("a cover %s", (_what, cover, band) => {
    expect(coveredBand(list, prices, cover)).toEqual(band);
  });

  it.each([
    ["across the middle", { top: 50, bottom: 250 }, { above: "120px 0px -250px 0px", below: "-250px 0px 120px 0px" }],
    ["from the top", { top: 0, bottom: 250 }, { above: null, below: "-250px 0px 120px 0px" }],
    ["over all of it", { top: 0, bottom: 300 }, { above: null, below: null }],
  ])("a band %s leaves these parts in sight", (_what, band, parts) => {
    expect(sightParts(band, 300)).toEqual(parts);
  });

  const box = (top: number, bottom: number, left: number, right: number) => ({ top, bottom, left, right }) as DOMRect;
  // The list at 100..400 px, its price columns at 120..260 px, the order window where the test puts it.
  const placeWindow = (top: number) =>
    vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
      if (this.classList.contains("pmex-workbench")) return box(top, 900, 40, 1140);
      if (this.tagName === "TH") return box(0, 20, this.textContent === "Bid" ? 120 : 190, this.textContent === "Bid" ? 190 : 260);
      return box(100, 400, 0, 268);
    });
  const bids = (container: HTMLElement) => [...container.querySelectorAll("tbody .pmex-bid")].map((c) => c.textContent);

  it("that the window leaves in sight keep up; the others keep what they showed", () => {
    vi.stubGlobal("IntersectionObserver", FakeObserver);
    FakeObserver.all = [];
    placeWindow(250);
    const ref = { current: document.createElement("div") };
    ref.current.className = "pmex-workbench";
    const symbols = ["A", "B", "C"];
    const { container, rerender } = render(<Watch list={symbols} quotes={quotesOf(1)} cover={{ ref, open: true }} />);
    // Until the part above the window reports, every row counts as in sight.
    rerender(<Watch list={symbols} quotes={quotesOf(2)} cover={{ ref, open: true }} />);
    expect(bids(container)).toEqual(["2.0000", "2.0000", "2.0000"]);
    const above = observerOf("120px 0px -150px 0px");
    const row = (s: string) => container.querySelector(`tr[data-symbol="${s}"]`)!;
    act(() =>
      above.report([
        { target: row("A"), isIntersecting: true },
        { target: row("B"), isIntersecting: false },
        { target: row("C"), isIntersecting: false },
      ]),
    );
    rerender(<Watch list={symbols} quotes={quotesOf(3)} cover={{ ref, open: true }} />);
    expect(bids(container)).toEqual(["3.0000", "2.0000", "2.0000"]);
  });

  it("keep what they showed while it is open, and show the newest quotes as it closes", () => {
    vi.stubGlobal("IntersectionObserver", FakeObserver);
    FakeObserver.all = [];
    placeWindow(0);
    const dialog = document.createElement("div");
    dialog.className = "pmex-workbench";
    const ref = { current: dialog };
    const symbols = ["A", "B", "C"];
    const { container, rerender } = render(<Watch list={symbols} quotes={quotesOf(1)} cover={{ ref, open: true }} />);
    const row = (s: string) => container.querySelector(`tr[data-symbol="${s}"]`)!;
    rerender(<Watch list={symbols} quotes={quotesOf(2)} cover={{ ref, open: true }} />);
    expect(row("B").querySelector(".pmex-bid")!.textContent).toBe("1.0000");
    expect(row("B").hasAttribute("data-out-of-view")).toBe(true);
    rerender(<Watch list={symbols} quotes={quotesOf(2)} cover={{ ref, open: false }} />);
    expect(symbols.map((s) => row(s).querySelector(".pmex-bid")!.textContent)).toEqual(["2.0000", "2.0000", "2.0000"]);
    expect(row("B").hasAttribute("data-out-of-view")).toBe(false);
  });

  it("leave no row watched while it hides the whole list, and are watched afresh as it closes", () => {
    vi.stubGlobal("IntersectionObserver", FakeObserver);
    FakeObserver.all = [];
    placeWindow(0);
    const ref = { current: document.createElement("div") };
    ref.current.className = "pmex-workbench";
    const symbols = ["A", "B", "C"];
    const watch = (open: boolean) => <Watch list={symbols} quotes={quotesOf(1)} cover={{ ref, open }} />;
    const { container, rerender } = render(watch(false));
    const row = (s: string) => container.querySelector(`tr[data-symbol="${s}"]`)!;
    const watched = () => FakeObserver.all.flatMap((o) => [...o.watched].map((el) => el.getAttribute("data-symbol")));
    act(() => exactly().report([{ target: row("B"), isIntersecting: false }]));
    rerender(watch(true));
    expect(watched()).toEqual([]);
    expect(symbols.map((s) => row(s).hasAttribute("data-out-of-view"))).toEqual([true, true, true]);
    rerender(watch(false));
    // What the view reported before is not taken for now: every row is in sight until it reports.
    expect(symbols.map((s) => row(s).hasAttribute("data-out-of-view"))).toEqual([false, false, false]);
    expect([...exactly().watched].map((el) => el.getAttribute("data-symbol"))).toEqual(symbols);
    act(() => exactly().report([{ target: row("C"), isIntersecting: false }]));
    expect(symbols.map((s) => row(s).hasAttribute("data-out-of-view"))).toEqual([false, false, true]);
  });
});
