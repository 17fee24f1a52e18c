import { describe, expect, it, vi } from "vitest";

import { runFormatCases } from "./cases";
import { formatPkTime } from "./clock";
import { formatCount, formatEpochSeconds, formatMoney, formatNumber, formatSigned, shownSign, userLocale } from "./text";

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
    ["0", (0).toLocaleString(navigator.language)],
    ["  ", "—"],
    [true, "—"],
    [[5], "—"],
  ])("formatCount(%j) is %j", (value, expected) => {
    expect(formatCount(value)).toBe(expected);
  });

  // Not JSON, so not in the table the web view also runs.
  it.each([Infinity, -Infinity, NaN])("prints no figure for %s", (value) => {
    expect([formatMoney(value), formatNumber(value), formatSigned(value), formatCount(value), shownSign(value)]).toEqual([
      "—",
      "—",
      "—",
      "—",
      0,
    ]);
  });

  it("survives bad input instead of throwing inside a render", () => {
    expect(formatPkTime(new Date("nonsense"))).toBe("—");
    expect(formatNumber(1, 500)).toMatch(/^1\.0+$/);
    expect(formatEpochSeconds(null)).toBe("—");
    expect(formatEpochSeconds("soon")).toBe("—");
    expect([formatEpochSeconds(""), formatEpochSeconds(" "), formatEpochSeconds(true)]).toEqual(["—", "—", "—"]);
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
