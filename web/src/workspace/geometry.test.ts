import { describe, expect, it } from "vitest";

import { railPosition, railStrip } from "./chrome";
import { dropDirection, ghostWidth, hitTestWindows, isOutsidePage, screenToClient, tabLineLeft, type WindowRect } from "./dragGeometry";

const main: WindowRect = { label: "main", kind: "main", groupId: null, left: 0, top: 0, right: 1000, bottom: 700 };
const group: WindowRect = { label: "group-g1", kind: "group", groupId: "g1", left: 800, top: 100, right: 1200, bottom: 400 };
const other: WindowRect = { label: "group-g2", kind: "group", groupId: "g2", left: 1200, top: 100, right: 1500, bottom: 400 };

describe("hitTestWindows", () => {
  it.each([
    // Edge pixels: left and top belong to a window, right and bottom do not.
    ["main's top-left pixel", [main], 0, 0, "group-g1", { kind: "main", label: "main", allowed: true }],
    ["one left of main", [main], -1, 0, "group-g1", { kind: "invalid", label: null, allowed: false }],
    ["main's right edge is outside", [main], 1000, 10, "group-g1", { kind: "invalid", label: null, allowed: false }],
    ["main's last pixel", [main], 999, 699, "group-g1", { kind: "main", label: "main", allowed: true }],
    ["main's bottom edge is outside", [main], 10, 700, "group-g1", { kind: "invalid", label: null, allowed: false }],
    // Overlap: the group wins over main, whatever the list order.
    ["group over main", [main, group], 900, 200, "panel-x", { kind: "group", label: "group-g1", allowed: true }],
    // From main, its own area under a group is still the group.
    ["own window under a group", [main, group], 900, 200, "main", { kind: "group", label: "group-g1", allowed: true }],
    ["own window alone", [main, group], 100, 100, "main", { kind: "self", label: "main", allowed: false }],
    // A group's right edge is the next group's left edge.
    ["shared edge goes to the right one", [main, group, other], 1200, 200, "main", { kind: "group", label: "group-g2", allowed: true }],
    ["from a group onto main", [main, group], 100, 100, "group-g1", { kind: "main", label: "main", allowed: true }],
  ] as const)("%s", (_name, windows, x, y, own, expected) => {
    expect(hitTestWindows(windows, x, y, own)).toMatchObject(expected);
  });

  it("names the target's group id", () => {
    expect(hitTestWindows([main, group], 850, 150, "main").groupId).toBe("g1");
  });
});

describe("isOutsidePage", () => {
  it.each([
    [-8, 10, false],
    [-9, 10, true],
    [10, -8, false],
    [10, -9, true],
    [808, 10, false],
    [809, 10, true],
    [10, 608, false],
    [10, 609, true],
  ])("(%d, %d) on an 800 × 600 page → %s", (x, y, out) => {
    expect(isOutsidePage(x, y, 800, 600)).toBe(out);
  });
});

describe("dropDirection", () => {
  it.each([
    [0.27, 0.5, "left"],
    [0.28, 0.5, "within"],
    [0.72, 0.5, "within"],
    [0.73, 0.5, "right"],
    [0.5, 0.27, "above"],
    [0.5, 0.28, "within"],
    [0.5, 0.72, "within"],
    [0.5, 0.73, "below"],
    // The sides come before top and bottom in a corner.
    [0.1, 0.1, "left"],
    [0.9, 0.9, "right"],
  ])("fx %d, fy %d → %s", (fx, fy, direction) => {
    expect(dropDirection(fx, fy)).toBe(direction);
  });
});

describe("ghostWidth", () => {
  it.each([
    [undefined, 160],
    [null, 160],
    [Number.NaN, 160],
    [50, 120],
    [119.6, 120],
    [233.4, 233],
    [420.4, 420],
    [900, 420],
  ])("%s → %d", (width, expected) => {
    expect(ghostWidth(width as number | null | undefined)).toBe(expected);
  });
});

describe("screenToClient", () => {
  it("divides by the scale after taking the inner position off (GDK_SCALE=2)", () => {
    expect(screenToClient(1300, 500, { x: 100, y: 60 }, 2)).toEqual({ x: 600, y: 220 });
    expect(screenToClient(1300, 500, { x: 100, y: 60 }, 0)).toEqual({ x: 1200, y: 440 });
  });
});

describe("tabLineLeft", () => {
  const tabs = [
    { left: 0, width: 100 },
    { left: 100, width: 100 },
  ];
  it.each([
    ["before the first tab's middle", 20, 2],
    ["past the first middle", 60, 100],
    ["past every middle", 180, 201],
    ["no pointer: after the last tab", null, 201],
  ] as const)("%s", (_n, pointer, left) => {
    expect(tabLineLeft(400, tabs, pointer)).toBe(left);
  });
  it("an empty strip", () => {
    expect(tabLineLeft(400, [], null)).toBe(4);
    expect(tabLineLeft(400, [], 900)).toBe(396);
  });
});

describe("tab rail", () => {
  const strip = (top: number) => ({ left: 0, top, right: 500, bottom: top + 28, width: 500, height: 28 });
  it.each([
    ["14 px above a strip rides on it", [strip(100)], 50, 86, 0],
    ["15 px above does not", [strip(100)], 50, 85, -1],
    ["10 px left of it", [strip(100)], -10, 110, 0],
    ["11 px left does not", [strip(100)], -11, 110, -1],
    ["the nearer middle wins", [strip(100), strip(130)], 50, 132, 1],
    ["a strip without size is skipped", [{ ...strip(100), width: 0 }], 50, 110, -1],
  ] as const)("%s", (_n, strips, x, y, index) => {
    expect(railStrip(strips, x, y)).toBe(index);
  });
  it("keeps the image on the strip", () => {
    expect(railPosition(strip(100), 100, 24, 900, 0)).toEqual({ x: 435, y: 102 });
    expect(railPosition(strip(100), 100, 24, null, 10)).toEqual({ x: -20, y: 102 });
  });
});
