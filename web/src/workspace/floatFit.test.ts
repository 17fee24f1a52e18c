import { describe, expect, it } from "vitest";

import { fitFloatingBox, type FloatBox } from "./floatFit";

describe("fitFloatingBox", () => {
  // The Detailed Quote group as the toolbar opens it.
  const quote: FloatBox = { left: 72, top: 96, width: 720, height: 560 };

  it.each<[string, FloatBox, { width: number; height: number }, ReturnType<typeof fitFloatingBox>]>([
    ["fits as asked in a large workspace", quote, { width: 1600, height: 840 }, { left: 72, top: 96, width: 720, height: 560 }],
    [
      "touching the bottom and right edges stays",
      { left: 880, top: 280, width: 720, height: 560 },
      { width: 1600, height: 840 },
      { left: 880, top: 280, width: 720, height: 560 },
    ],
    ["moves up before it shrinks (1180 × 760 window)", quote, { width: 1180, height: 600 }, { left: 72, top: 40, width: 720, height: 560 }],
    [
      "moves left past the right edge",
      { left: 900, top: 10, width: 720, height: 300 },
      { width: 1180, height: 600 },
      { left: 460, top: 10, width: 720, height: 300 },
    ],
    [
      "too large for a 900 × 600 window: as large as the workspace",
      quote,
      { width: 900, height: 420 },
      { left: 72, top: 0, width: 720, height: 420 },
    ],
    [
      "wider and higher than the workspace",
      { left: 72, top: 96, width: 1400, height: 900 },
      { width: 900, height: 420 },
      { left: 0, top: 0, width: 900, height: 420 },
    ],
    [
      "negative offsets come back to the edge",
      { left: -50, top: -20, width: 400, height: 300 },
      { width: 900, height: 420 },
      { left: 0, top: 0, width: 400, height: 300 },
    ],
    [
      "anchored right and bottom keeps those edges",
      { right: 20, bottom: 30, width: 400, height: 300 },
      { width: 900, height: 420 },
      { left: 480, top: 90, width: 400, height: 300 },
    ],
    [
      "anchored right, too wide: shrinks and lies at the left edge",
      { right: 20, top: 0, width: 1000, height: 300 },
      { width: 900, height: 420 },
      { left: 0, top: 0, width: 900, height: 300 },
    ],
    [
      "a negative right offset comes back inside",
      { right: -100, top: 0, width: 400, height: 300 },
      { width: 900, height: 420 },
      { left: 500, top: 0, width: 400, height: 300 },
    ],
    [
      "no size, or a broken one, takes the default size",
      { left: 10, top: 10, width: Number.NaN, height: 0 },
      { width: 1600, height: 840 },
      { left: 10, top: 10, width: 560, height: 440 },
    ],
    [
      "no position at all goes to the top-left corner",
      { width: 300, height: 200 },
      { width: 900, height: 420 },
      { left: 0, top: 0, width: 300, height: 200 },
    ],
    [
      "fractions round to whole pixels",
      { left: 10.4, top: 10.6, width: 300.5, height: 200.2 },
      { width: 900, height: 420 },
      { left: 10, top: 11, width: 301, height: 200 },
    ],
    ["a fractional workspace edge is never passed", quote, { width: 683.6, height: 640.7 }, { left: 0, top: 80, width: 683, height: 560 }],
    ["a workspace not laid out yet decides nothing", quote, { width: 0, height: 0 }, null],
  ])("%s", (_name, box, area, expected) => {
    const fit = fitFloatingBox(box, area);
    expect(fit).toEqual(expected);
    if (fit) {
      expect(fit.left + fit.width).toBeLessThanOrEqual(area.width);
      expect(fit.top + fit.height).toBeLessThanOrEqual(area.height);
    }
  });
});
