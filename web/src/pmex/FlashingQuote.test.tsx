import { cleanup, render } from "@testing-library/react";
import { useRef } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { FlashingQuote } from "./FlashingQuote";
import { useOutOfViewMarks } from "./useOutOfView";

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

function List({ rows }: { rows: string[] }) {
  const ref = useRef<HTMLDivElement>(null);
  useOutOfViewMarks(ref);
  return (
    <div ref={ref}>
      <table>
        <tbody>
          {rows.map((r) => (
            <tr key={r} data-symbol={r}>
              <td>{r}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

describe("useOutOfViewMarks", () => {
  it("marks the rows out of view, watches new rows and lets removed ones go", () => {
    vi.stubGlobal("IntersectionObserver", FakeObserver);
    const { container, rerender } = render(<List rows={["A", "B"]} />);
    const io = FakeObserver.last!;
    const row = (s: string) => container.querySelector(`tr[data-symbol="${s}"]`)!;
    const symbols = () => [...io.watched].map((el) => el.getAttribute("data-symbol"));
    expect(symbols()).toEqual(["A", "B"]);
    io.report([
      { target: row("A"), isIntersecting: true },
      { target: row("B"), isIntersecting: false },
    ]);
    expect([row("A").hasAttribute("data-out-of-view"), row("B").hasAttribute("data-out-of-view")]).toEqual([false, true]);
    io.report([{ target: row("B"), isIntersecting: true }]);
    expect(row("B").hasAttribute("data-out-of-view")).toBe(false);
    rerender(<List rows={["B", "C"]} />);
    expect(symbols()).toEqual(["B", "C"]);
  });
});
