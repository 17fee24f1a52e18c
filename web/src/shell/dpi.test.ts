import { describe, expect, it } from "vitest";

import { LogicalPosition, LogicalSize, PhysicalPosition, PhysicalSize } from "./dpi";

describe("size and position conversions", () => {
  it.each([
    [1, 1180, 760, 1180, 760],
    [1.25, 1180, 760, 1475, 950],
    [1.5, 333, 101, 500, 152],
    [2, 900.5, 600, 1801, 1200],
  ])("at scale %d a logical %d × %d is a physical %d × %d", (scale, w, h, pw, ph) => {
    expect(new LogicalSize(w, h).toPhysical(scale)).toEqual(new PhysicalSize(pw, ph));
    expect(new LogicalPosition(w, h).toPhysical(scale)).toEqual(new PhysicalPosition(pw, ph));
  });

  it("turns physical values into logical ones without rounding", () => {
    expect(new PhysicalSize(1475, 950).toLogical(1.25)).toEqual(new LogicalSize(1180, 760));
    expect(new PhysicalPosition(-101, 3).toLogical(2)).toEqual(new LogicalPosition(-50.5, 1.5));
  });

  it("tells the two kinds apart", () => {
    expect([new LogicalSize(1, 1).type, new PhysicalSize(1, 1).type]).toEqual(["Logical", "Physical"]);
    expect([new LogicalPosition(1, 1).type, new PhysicalPosition(1, 1).type]).toEqual(["Logical", "Physical"]);
  });

  it.each([0, -1, Number.NaN, Number.POSITIVE_INFINITY])("refuses the scale factor %d", (scale) => {
    expect(() => new LogicalSize(1, 1).toPhysical(scale)).toThrow(RangeError);
    expect(() => new PhysicalPosition(1, 1).toLogical(scale)).toThrow(RangeError);
  });
});
