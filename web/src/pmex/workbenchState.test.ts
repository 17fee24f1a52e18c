import { describe, expect, it } from "vitest";

import { buildOrderRequest, initialForm } from "./orderForm";
import { CHECK_PASSED, initialWorkbench, workbenchReducer, type WorkbenchEvent, type WorkbenchState } from "./workbenchState";

const held = { request: buildOrderRequest("ZINC5T-FE27", "MARKET", initialForm("BUY")), answer: { preflight: { margin_free: 10 } } };
const run = (events: WorkbenchEvent[], start: WorkbenchState = initialWorkbench("ZINC5T-FE27", "BUY")) =>
  events.reduce(workbenchReducer, start);
// A check held, with a notice, a stale error, ticks and a book on show.
const checked = () =>
  run([
    { type: "ticks", rows: [{ bid: 1, ask: 2 }] },
    { type: "book", rows: [{ price: 1, type: 1 }] },
    { type: "checkHeld", held },
    { type: "failed", text: "stale" },
  ]);

describe("workbench check", () => {
  it.each<[string, WorkbenchEvent, { held: boolean; error: string; notice: string; ticks: number; book: number }]>([
    [
      "a form edit drops the check and both lines",
      { type: "edited", change: { volume: "2" } },
      { held: false, error: "", notice: "", ticks: 1, book: 1 },
    ],
    [
      "a mode change drops the check and both lines",
      { type: "modeChosen", mode: "LIMIT" },
      { held: false, error: "", notice: "", ticks: 1, book: 1 },
    ],
    [
      "a contract change drops the check, the error and the old contract's data, keeping the notice",
      { type: "symbolChosen", symbol: "BRENT25-MY27" },
      { held: false, error: "", notice: CHECK_PASSED, ticks: 0, book: 0 },
    ],
    [
      "a placed order spends the check",
      { type: "done", notice: "Order accepted · ticket 7.", spendsCheck: true },
      { held: false, error: "stale", notice: "Order accepted · ticket 7.", ticks: 1, book: 1 },
    ],
    [
      "a closed position leaves the check held",
      { type: "done", notice: "Position 9 closed.", spendsCheck: false },
      { held: true, error: "stale", notice: "Position 9 closed.", ticks: 1, book: 1 },
    ],
    [
      "a failed check drops it",
      { type: "checkFailed", text: "No money" },
      { held: false, error: "No money", notice: CHECK_PASSED, ticks: 1, book: 1 },
    ],
  ])("%s", (_name, event, expected) => {
    const s = run([event], checked());
    expect({ held: s.held !== null, error: s.error, notice: s.notice, ticks: s.ticks.length, book: s.book.length }).toEqual(expected);
  });

  it.each([
    ["a check or placement clears both lines", { type: "started" } as const, ""],
    ["a close keeps the notice", { type: "started", keepNotice: true } as const, CHECK_PASSED],
  ])("%s and is busy until it finishes", (_name, event, notice) => {
    const busy = run([event], checked());
    expect(busy).toMatchObject({ busy: true, error: "", notice });
    expect(run([{ type: "finished" }], busy).busy).toBe(false);
  });
});

describe("workbench feeds", () => {
  it("adds a tick only for a new priced quote, stamping one without a time", () => {
    const quote = { symbol: "ZINC5T-FE27", bid: 1.5, ask: 1.6 };
    const once = run([{ type: "quote", previous: undefined, quote, now: 1000 }]);
    expect(once.ticks).toEqual([{ ...quote, time_msc: 1000 }]);
    expect(run([{ type: "quote", previous: quote, quote, now: 2000 }], once)).toBe(once);
    expect(run([{ type: "quote", previous: quote, quote: { symbol: "ZINC5T-FE27" }, now: 3000 }], once)).toBe(once);
  });

  it("clears the depth error with the next book and on a new subscription", () => {
    const failed = run([{ type: "depthFailed", text: "No book" }]);
    expect(failed.depthError).toBe("No book");
    expect(run([{ type: "book", rows: [] }], failed).depthError).toBe("");
    expect(run([{ type: "depthReset" }], failed).depthError).toBe("");
  });
});
