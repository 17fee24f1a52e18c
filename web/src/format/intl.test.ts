import { describe, expect, it } from "vitest";

import { collator, dateTimeFormat, localeDateTime, localeNumber, numberFormat } from "./intl";

const VALUES = [0, -0.001, 1.5, 2.5, 1234567.891, -2500.5, 12345678, 0.00005];
const MOMENTS = [new Date("2026-09-02T00:00:00Z"), new Date("2026-09-02T19:00:05Z"), new Date("1999-12-31T23:59:59.999Z")];

describe("kept Intl formatters", () => {
  // Every locale and option set the page formats with: a kept formatter must print exactly
  // what a fresh one (or toLocaleString) prints.
  it.each([
    ["en-PK", { minimumFractionDigits: 2, maximumFractionDigits: 2 }],
    ["en-PK", { minimumFractionDigits: 0, maximumFractionDigits: 0 }],
    ["en-PK", { minimumFractionDigits: 4, maximumFractionDigits: 4 }],
    ["en-PK", { maximumFractionDigits: 0 }],
    ["en-US", undefined],
    ["de-DE", undefined],
    [undefined, undefined],
  ] as const)("numbers in %s with %j", (locale, options) => {
    for (const v of VALUES) {
      expect(numberFormat(locale, options).format(v)).toBe(new Intl.NumberFormat(locale, options).format(v));
      if (!options) expect(localeNumber(v, locale)).toBe(v.toLocaleString(locale));
    }
  });

  it.each([
    ["en-PK", undefined],
    ["de-DE", undefined],
    [undefined, { hourCycle: "h23" }],
    ["en-US", { hourCycle: "h23" }],
    ["en-PK", { timeZone: "Asia/Karachi", hour: "2-digit", minute: "2-digit", second: "2-digit", hourCycle: "h23" }],
  ] as const)("dates in %s with %j", (locale, options) => {
    for (const d of MOMENTS) expect(localeDateTime(d, locale, options)).toBe(d.toLocaleString(locale, options));
  });

  it("keys on every option value, in any order, and hands back the same formatter", () => {
    const a = numberFormat("en-PK", { minimumFractionDigits: 2, maximumFractionDigits: 2 });
    expect(numberFormat("en-PK", { maximumFractionDigits: 2, minimumFractionDigits: 2 })).toBe(a);
    expect(numberFormat("en-PK", { minimumFractionDigits: 1, maximumFractionDigits: 2 })).not.toBe(a);
    expect(numberFormat("en-US", { minimumFractionDigits: 2, maximumFractionDigits: 2 })).not.toBe(a);
    expect(dateTimeFormat("en-PK", { timeZone: "UTC" })).not.toBe(dateTimeFormat("en-PK", { timeZone: "Asia/Karachi" }));
    expect(collator("en-PK")).toBe(collator("en-PK"));
    expect(collator("en-PK", { numeric: true }).compare("S2", "S10")).toBeLessThan(0);
  });
});
