import { describe, expect, it } from "vitest";

import { moveRows } from "./designMoves";
import { createQuoteStore } from "./quoteStore";

// A small deterministic generator, so a run that once crossed crosses again.
function seeded(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

describe("design moves", () => {
  it.each([
    // The demo quotes with the tightest spreads, against a jitter wider than the spread.
    ["FFC", 99.02, 99, 99.05],
    ["HBL", 98.48, 98.45, 98.5],
    ["AGIL", 12.57, 12.55, 12.58],
    ["a quote without sides", 50, undefined, undefined],
  ])("never cross the bid over the ask: %s", (symbol, lastPrice, bidPrice, askPrice) => {
    const store = createQuoteStore();
    store.setRow({ symbol, marketCode: "REG", lastPrice, bidPrice, askPrice, open: lastPrice });
    const random = seeded(7);
    for (let step = 0; step < 2000; step++) {
      moveRows(store, random);
      const row = store.quotes.get(symbol)!;
      expect(row.bidPrice!, `step ${step}`).toBeLessThanOrEqual(row.lastPrice!);
      expect(row.askPrice!, `step ${step}`).toBeGreaterThanOrEqual(row.lastPrice!);
    }
    store.dispose();
  });
});
