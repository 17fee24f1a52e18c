import { describe, expect, it } from "vitest";

import { revealScroll } from "./tabReveal";

describe("revealScroll", () => {
  // A 600 px strip over 1,000 px of tabs.
  it.each([
    ["a tab in view leaves the strip alone", 100, 300, 150, 100],
    ["a tab past the right edge comes in at the right edge", 0, 640, 130, 170],
    ["a tab cut at the right edge comes in", 100, 650, 100, 150],
    ["a tab left of the view comes in at the left edge", 400, 120, 150, 120],
    ["a tab cut at the left edge comes in", 400, 350, 150, 350],
    ["a tab wider than the strip shows from its start", 0, 200, 700, 200],
    ["the last pixel in view is in view", 0, 450, 150, 0],
  ])("%s", (_name, scroll, start, size, expected) => {
    expect(revealScroll(scroll, 600, start, size)).toBe(expected);
  });
});
