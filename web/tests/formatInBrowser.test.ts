// @vitest-environment node
// The formatting table inside a browser started with another locale and time zone: the
// page's output must not follow the machine.
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import type { Browser } from "playwright-core";

import { launchChromium } from "./browser";
import { buildFormatCasesScript } from "./formatBundle";
import { FORMAT_CASES } from "../src/format/cases";

vi.setConfig({ testTimeout: 30_000 });

let browser: Browser;
let script: string;
beforeAll(async () => {
  script = await buildFormatCasesScript();
  browser = await launchChromium();
}, 60_000);
afterAll(async () => {
  await browser?.close();
});

describe("formatting in a browser", () => {
  it.each([
    ["de-DE", "America/New_York"],
    ["en-US", "UTC"],
  ])("under locale %s and time zone %s prints the same table", async (locale, timezoneId) => {
    const context = await browser.newContext({ locale, timezoneId });
    const page = await context.newPage();
    await page.setContent("<!doctype html><title>format</title>");
    const outcomes = await page.evaluate(`${script}\n;QmFormatCases.runFormatCases()`);
    expect((outcomes as { actual: string }[]).map((o) => o.actual)).toEqual(FORMAT_CASES.map((c) => c.expected));
    await context.close();
  });
});
