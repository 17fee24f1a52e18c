// @vitest-environment node
// The workspace at the window sizes traders use, in Chromium: the active tab stays in its
// strip however it became active, Market Watch's profile row keeps its height and its
// labels clear of the scroll bar, and floating groups stay inside the workspace.
import { chromium, type Browser } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";

import { CHROMIUM_ARGS } from "../../tests/browser";
import { openFixture, startFixture, workspaceReady, type FixtureHarness, type FixturePage } from "./fixture/harness";

vi.setConfig({ testTimeout: 120_000 });

let h: FixtureHarness;
// Playwright hides scroll bars unless told otherwise; the profile row is about them.
let withBars: Browser;
beforeAll(async () => {
  h = await startFixture();
  withBars = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: CHROMIUM_ARGS,
    headless: true,
    ignoreDefaultArgs: ["--hide-scrollbars"],
  });
}, 120_000);
afterAll(async () => {
  await withBars?.close();
  await h?.close();
});

type Json = any;

function inPage<T>(p: FixturePage, fn: string): Promise<T> {
  return p.page.evaluate(`(() => { const ws = window.__ws; const api = ws.apiRef.current; ${fn} })()`) as Promise<T>;
}

async function open(size: { width: number; height: number }, setup = {}): Promise<FixturePage> {
  const p = await openFixture(h, setup, { viewport: size });
  await workspaceReady(p);
  return p;
}

// Where the main group's active tab lies against its strip, after two frames so that
// titles have rendered and the strip has settled.
async function mainTab(p: FixturePage): Promise<{ id: string; tab: [number, number]; strip: [number, number] }> {
  await p.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  return inPage(
    p,
    `
    const g = api.getPanel("market-watch").group;
    const strip = g.element.querySelector(".dv-tabs-container").getBoundingClientRect();
    const tab = g.element.querySelector(".dv-tabs-container > .dv-tab.dv-active-tab").getBoundingClientRect();
    return { id: g.activePanel.id, tab: [tab.left, tab.right], strip: [strip.left, strip.right] };`,
  );
}

async function expectActiveTabShown(p: FixturePage, id: string): Promise<void> {
  await expect
    .poll(
      async () => {
        const t = await mainTab(p);
        return t.id === id && t.tab[0] >= t.strip[0] - 1 && t.tab[1] <= t.strip[1] + 1;
      },
      { timeout: 5000 },
    )
    .toBe(true);
}

// Three more panels make eight tabs in the main group, more than its strip holds at 1024 px.
const EXTRA = ["dashboard", "markets", "accounts"];

describe("the active tab is in view", () => {
  it("after opening each tab up to the eighth, in a window 1024 px wide", async () => {
    const p = await open({ width: 1024, height: 700 });
    for (const id of EXTRA) {
      await inPage(p, `ws.openPanel(${JSON.stringify(id)});`);
      await expectActiveTabShown(p, id);
    }
    // The strip really overflows: the first tab is out of sight now.
    const t = await inPage<[number, number]>(
      p,
      `const s = api.getPanel("market-watch").group.element.querySelector(".dv-tabs-container"); return [s.scrollWidth, s.clientWidth];`,
    );
    expect(t[0]).toBeGreaterThan(t[1]);
    expect(await p.page.locator(".dv-tabs-overflow-dropdown-default").first().isVisible()).toBe(true);
    await p.close();
  });

  it.each<[string, (p: FixturePage) => Promise<void>]>([
    ["from the View menu (openPanel of a shown panel)", (p) => inPage(p, `ws.openPanel("market-watch");`)],
    ["by Ctrl+1", (p) => p.page.keyboard.press("Control+1")],
    [
      "from the overflow list",
      async (p) => {
        await p.page.locator(".dv-tabs-overflow-dropdown-default").first().click();
        await p.page
          .locator(".dv-tabs-overflow-container .dv-tab, .dv-tabs-overflow-dropdown-root .dv-tab", { hasText: "Market Watch" })
          .first()
          .click();
      },
    ],
  ])("after activating a hidden tab %s", async (_name, activate) => {
    const p = await open({ width: 1024, height: 700 });
    for (const id of EXTRA) await inPage(p, `ws.openPanel(${JSON.stringify(id)});`);
    await expectActiveTabShown(p, "accounts");
    await activate(p);
    await expectActiveTabShown(p, "market-watch");
    await p.close();
  });

  it("after the window shrinks and after a saved layout comes back", async () => {
    const p = await open({ width: 1600, height: 1000 });
    for (const id of EXTRA) await inPage(p, `ws.openPanel(${JSON.stringify(id)});`);
    await expectActiveTabShown(p, "accounts");
    await p.page.setViewportSize({ width: 900, height: 600 });
    await expectActiveTabShown(p, "accounts");
    // The save runs 400 ms after the last change.
    await expect.poll(async () => ((await p.file()) as Json)?.activePanel, { timeout: 5000 }).toBe("accounts");
    const saved = await p.file();
    await p.close();

    const again = await open({ width: 1024, height: 700 }, { file: saved });
    await expectActiveTabShown(again, "accounts");
    await again.close();
  });
});

describe("Market Watch's profile row", () => {
  it.each([
    [1024, 700],
    [1600, 1000],
  ])("keeps its height and its labels clear of the scroll bar at %i × %i after a neighbour tab closes", async (width, height) => {
    const context = await withBars.newContext({ viewport: { width, height } });
    const p = await openFixture(h, {}, { context });
    await workspaceReady(p);
    const row = () =>
      p.page.evaluate(() => {
        const r = document.querySelector<HTMLElement>(".market-watch-tabs")!;
        const box = r.getBoundingClientRect();
        const clientBottom = box.top + r.clientTop + r.clientHeight;
        const labels = [...r.querySelectorAll(".market-watch-tab")].map((t) => t.getBoundingClientRect());
        return {
          height: box.height,
          overflows: r.scrollWidth > r.clientWidth,
          covered: labels.filter((l) => l.bottom > clientBottom + 0.5 || l.top < box.top).length,
        };
      });
    const before = await row();
    expect(before.height).toBeGreaterThanOrEqual(38);
    expect(before.covered).toBe(0);
    await p.page.locator(".dv-tab", { hasText: "Trade Log" }).hover();
    await p.page.locator(".dv-tab", { hasText: "Trade Log" }).getByRole("button", { name: "Close" }).click();
    await inPage(p, `ws.closePanel("message-window");`);
    await p.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const after = await row();
    expect(after).toEqual(before);
    await p.close();
    await context.close();
  });
});

// The floating group's box against the docking view it floats over.
async function floatBox(p: FixturePage, id: string): Promise<{ box: Json; area: Json; saved: Json }> {
  await p.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  return inPage(
    p,
    `
    const g = api.getPanel(${JSON.stringify(id)}).group;
    const o = g.element.closest(".dv-resize-container").getBoundingClientRect();
    const a = document.querySelector(".workspace-host").getBoundingClientRect();
    const saved = (api.toJSON().floatingGroups || []).find((f) => f.data && f.data.views.includes(${JSON.stringify(id)}));
    return { box: { left: o.left, top: o.top, right: o.right, bottom: o.bottom }, area: { left: a.left, top: a.top, right: a.right, bottom: a.bottom }, saved: saved && saved.position };`,
  );
}

function expectInside({ box, area }: { box: Json; area: Json }): void {
  expect(box.left).toBeGreaterThanOrEqual(area.left - 0.5);
  expect(box.top).toBeGreaterThanOrEqual(area.top - 0.5);
  expect(box.right).toBeLessThanOrEqual(area.right + 0.5);
  expect(box.bottom).toBeLessThanOrEqual(area.bottom + 0.5);
}

describe("floating groups stay inside the workspace", () => {
  it.each([
    [1180, 760],
    [1024, 700],
    [900, 600],
  ])("Detailed Quote from the trading toolbar at %i × %i", async (width, height) => {
    const p = await open({ width, height });
    await p.page.getByRole("button", { name: "Detailed Quote" }).click();
    await expect.poll(() => inPage(p, `return api.getPanel("detailed-quote")?.group.api.location.type;`)).toBe("floating");
    const at = await floatBox(p, "detailed-quote");
    expectInside(at);
    // As far down as asked where there is room, and no larger than asked.
    expect(at.box.left - at.area.left).toBe(72);
    expect(at.box.right - at.box.left).toBe(Math.min(720, at.area.right - at.area.left));
    expect(at.box.bottom - at.box.top).toBe(Math.min(560, at.area.bottom - at.area.top));
    expect(at.box.top - at.area.top).toBe(Math.min(96, at.area.bottom - at.area.top - (at.box.bottom - at.box.top)));
    await p.close();
  });

  it("the tab's undock button floats the panel inside a small window", async () => {
    const p = await open({ width: 900, height: 600 });
    await p.page.locator(".dv-tab", { hasText: "Trade Log" }).hover();
    await p.page.locator(".dv-tab", { hasText: "Trade Log" }).getByRole("button", { name: "Undock panel" }).click();
    await expect.poll(() => inPage(p, `return api.getPanel("trade-log").group.api.location.type;`)).toBe("floating");
    expectInside(await floatBox(p, "trade-log"));
    await p.close();
  });

  it("a group is moved and shrunk when the window shrinks, and the save has the fitted box", async () => {
    const p = await open({ width: 1600, height: 1000 });
    // 640 × 620, taller than the workspace of a 900 × 600 window.
    await inPage(p, `return ws.openPanelFloating("cash-withdrawal-request");`);
    // Dragged to the far corner of the large window.
    await inPage(
      p,
      `
      const box = api.getPanel("cash-withdrawal-request").group.element.closest(".dv-resize-container");
      box.style.left = "940px";
      box.style.top = "300px";`,
    );
    await p.page.setViewportSize({ width: 1024, height: 700 });
    const moved = await floatBox(p, "cash-withdrawal-request");
    expectInside(moved);
    expect([moved.box.right - moved.box.left, moved.box.bottom - moved.box.top]).toEqual([640, 620]);
    await p.page.setViewportSize({ width: 900, height: 600 });
    const shrunk = await floatBox(p, "cash-withdrawal-request");
    expectInside(shrunk);
    expect(shrunk.box.bottom - shrunk.box.top).toBe(shrunk.area.bottom - shrunk.area.top);
    expect(shrunk.saved).toMatchObject({ top: 0, width: 640, height: shrunk.area.bottom - shrunk.area.top });
    await p.close();
  });

  it("a saved layout from a larger window comes back inside", async () => {
    const p = await open({ width: 1600, height: 1000 });
    await inPage(p, `return ws.openPanelFloating("detailed-quote");`);
    await expect.poll(async () => Boolean(((await p.file()) as Json)?.layout?.floatingGroups)).toBe(true);
    const saved = (await p.file()) as Json;
    await p.close();
    // Placed far out: below and right of anything the smaller window shows, one edge negative.
    saved.layout.floatingGroups[0].position = { left: 1200, top: -40, width: 1300, height: 900 };

    const again = await open({ width: 1024, height: 700 }, { file: saved });
    const at = await floatBox(again, "detailed-quote");
    expectInside(at);
    expect(at.box.right - at.box.left).toBe(at.area.right - at.area.left);
    expect(at.box.bottom - at.box.top).toBe(at.area.bottom - at.area.top);
    expect(again.errors).toEqual([]);
    await again.close();
  });
});
