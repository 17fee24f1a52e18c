// @vitest-environment node
// The built page: the output is the expected set of files, the page loads its scripts by
// relative URL, and the on-demand shell chunks arrive only when a view needs them.
import { readdir, readFile } from "node:fs/promises";
import { join } from "node:path";

import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";

// Each case drives a real browser.
vi.setConfig({ testTimeout: 30_000 });

import { atExchangeSelection, openPage, startHarness, toOmsLogin, type Harness, type OpenPage } from "./harness";

let h: Harness;
beforeAll(async () => {
  h = await startHarness();
}, 120_000);
afterAll(async () => {
  await h?.close();
});

describe("the built page", () => {
  it("is exactly the page, its script, runtime and stylesheet, the three shell chunks, the three type faces and the panels loaded on demand", async () => {
    const all = (await readdir(join(h.outDir, "assets"))).sort();
    const panels = all.filter((f) => /^panel-[\w-]+\.js$/.test(f));
    const assets = all.filter((f) => !panels.includes(f));
    // The views outside the default layout, at least.
    for (const view of ["board", "trading", "reports", "statements", "accounts"]) {
      expect(
        panels.some((f) => f.startsWith(`panel-${view}-`)),
        view,
      ).toBe(true);
    }
    expect((await readdir(h.outDir)).sort()).toEqual(["assets", "index.html"]);
    expect(assets.map((f) => f.replace(/-[\w-]{8}\.(\w+)$/, "-{hash}.$1")).sort()).toEqual([
      "dpi-{hash}.js",
      "index-{hash}.css",
      "index-{hash}.js",
      "inter-latin-400-normal-{hash}.woff2",
      "inter-latin-600-normal-{hash}.woff2",
      "inter-latin-700-normal-{hash}.woff2",
      "runtime-{hash}.js",
      "screens-{hash}.js",
      "webviewWindow-{hash}.js",
      "window-{hash}.js",
    ]);
    const html = await readFile(join(h.outDir, "index.html"), "utf8");
    expect(html).toMatch(/<html lang="en">/);
    expect(html).toMatch(/<meta charset="UTF-8"/);
    expect(html).toMatch(/<meta name="viewport" content="width=device-width, initial-scale=1.0"/);
    expect(html).toMatch(/<title>Quillmoor — Client<\/title>/);
    expect(html).toMatch(/<link rel="stylesheet" crossorigin href="\.\/assets\/index-[\w-]+\.css">/);
    // The scripts are started by the page once it has drawn the boot screen; a module
    // script or preload in the page would hold that first paint up until it had run.
    expect(html).not.toMatch(/<script type="module"|rel="modulepreload"/);
    expect(html).toMatch(/\["\.\/assets\/runtime-[\w-]+\.js","\.\/assets\/index-[\w-]+\.js"\]/);
    expect(html).toMatch(/<div id="root"><div class="qm-boot" role="status">/);
  });

  // What the page drew before its script ran, and when the scripts were requested.
  const BOOT_PROBE = `
    window.__boot = { drawn: 0 };
    new MutationObserver((records) => {
      for (const r of records) for (const n of r.addedNodes) if (n.classList?.contains("qm-boot")) window.__boot.drawn++;
    }).observe(document, { childList: true, subtree: true });
    document.addEventListener("DOMContentLoaded", () => { window.__boot.atParse = document.querySelector(".qm-boot") !== null; });`;
  const bootTimeline = (p: OpenPage) =>
    p.page.evaluate(() => {
      const nav = performance.getEntriesByType("navigation")[0] as PerformanceNavigationTiming;
      const script = performance.getEntriesByType("resource").find((e) => /\/assets\/index-[\w-]+\.js$/.test(e.name));
      const boot = (window as unknown as { __boot: { drawn: number; atParse: boolean } }).__boot;
      return { ...boot, scriptAfterLoad: script ? script.startTime >= nav.loadEventEnd : null };
    });

  it("the main window shows the boot screen before its scripts are requested, and the first render keeps its nodes", async () => {
    const p = await openPage(h, {}, { initScript: BOOT_PROBE });
    await atExchangeSelection(p);
    // One boot screen was ever inserted, by the page itself: the first render took it over.
    expect(await bootTimeline(p)).toEqual({ drawn: 1, atParse: true, scriptAfterLoad: true });
    expect(p.errors).toEqual([]);
    await p.close();
  });

  it("a window the page opens shows no boot screen and requests its scripts at once", async () => {
    const ghost = await openPage(h, {}, { query: "?float=tab-ghost&title=Trade%20Log", initScript: BOOT_PROBE });
    await ghost.page.getByText("Trade Log").waitFor();
    expect(await bootTimeline(ghost)).toEqual({ drawn: 1, atParse: false, scriptAfterLoad: false });
    expect(await ghost.page.locator(".qm-boot").count()).toBe(0);
    expect(ghost.errors).toEqual([]);
    await ghost.close();
  });

  const windowChunks = (from: number) =>
    h.server.requests
      .slice(from)
      .filter((p) => p.endsWith(".js"))
      .map((p) => p.replace(/-[\w-]+\.js$/, ""))
      .filter((p) => p !== "/assets/index" && p !== "/assets/runtime");

  it("the main window boots without loading any window or panel chunk", async () => {
    const from = h.server.requests.length;
    const p = await openPage(h);
    await atExchangeSelection(p);
    expect(windowChunks(from)).toEqual([]);
    expect(await p.page.evaluate(() => getComputedStyle(document.body).backgroundColor)).toBe("rgb(11, 15, 20)");
    expect(p.errors).toEqual([]);
    await p.close();
  });

  it("loads the screens past sign-in while the sign-in shows, and no window or panel chunk with them", async () => {
    const from = h.server.requests.length;
    const p = await openPage(h);
    await toOmsLogin(p);
    await expect.poll(() => windowChunks(from)).toEqual(["/assets/screens"]);
    expect(p.errors).toEqual([]);
    await p.close();
  });

  it("an undocked window without its record loads the window functions to close itself; the ghost page draws its tab", async () => {
    const from = h.server.requests.length;
    const floating = await openPage(h, {}, { query: "?float=panel&id=market-watch" });
    await floating.page.getByText("This floating window has no session data. Close it and undock again.").waitFor();
    await floating.page.getByRole("button", { name: "Close" }).click();
    await expect
      .poll(async () =>
        (await floating.page.evaluate(() => (window as unknown as { __sent: string[] }).__sent)).some((t) =>
          /"window\.(close|exists)"/.test(t),
        ),
      )
      .toBe(true);
    expect(new Set(windowChunks(from))).toEqual(new Set(["/assets/screens", "/assets/window", "/assets/dpi"]));
    await floating.close();

    const ghost = await openPage(h, {}, { query: "?float=tab-ghost&title=Trade%20Log" });
    await ghost.page.getByText("Trade Log").waitFor();
    expect(ghost.errors).toEqual([]);
    await ghost.close();
  });

  it("in a plain browser boots to the exchange selection all the same", async () => {
    const p = await openPage(h, {}, { bridge: false });
    await atExchangeSelection(p);
    expect(p.errors).toEqual([]);
    await p.close();
  });
});
