import { describe, expect, it, vi } from "vitest";

import { runFormatCases } from "./cases";
import { formatCount, formatEpochSeconds, formatNumber, formatPkTime, userLocale } from "./text";

describe("formatters", () => {
  it.each(runFormatCases().map((o) => [`${o.fn}(${JSON.stringify(o.args).slice(1, -1)})`, o]))("%s", (_n, o) => {
    expect(o.actual).toBe(o.expected);
  });

  it.each([
    [0, "—"],
    ["", "—"],
    [null, "—"],
    ["abc", "—"],
    [1234, (1234).toLocaleString(navigator.language)],
  ])("formatCount(%j) is %j", (value, expected) => {
    expect(formatCount(value)).toBe(expected);
  });

  it("survives bad input instead of throwing inside a render", () => {
    expect(formatPkTime(new Date("nonsense"))).toBe("—");
    expect(formatNumber(1, 500)).toMatch(/^1\.0+$/);
    expect(formatEpochSeconds(null)).toBe("—");
    expect(formatEpochSeconds("soon")).toBe("—");
  });

  it("follows a change of the view's languages although the choice is kept", () => {
    const spy = vi.spyOn(navigator, "languages", "get");
    try {
      spy.mockReturnValue(["de-DE"]);
      expect(userLocale()).toBe("de-DE");
      expect(formatCount(1234.5)).toBe((1234.5).toLocaleString("de-DE"));
      spy.mockReturnValue(["en-US"]);
      expect(userLocale()).toBe("en-US");
      expect(formatCount(1234.5)).toBe((1234.5).toLocaleString("en-US"));
    } finally {
      spy.mockRestore();
    }
  });
});
