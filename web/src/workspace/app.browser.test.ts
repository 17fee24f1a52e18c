// @vitest-environment node
// The built application: design-mode sign-in lands in the docking workspace with the
// default layout, the trading toolbar and the View menu; the layout survives a restart.
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";

import { openPage, startHarness, toOmsLogin, webDir, type Harness } from "../../tests/harness";
import type { Answer } from "../../tests/fakeBridge";

vi.setConfig({ testTimeout: 90_000 });

let h: Harness;
beforeAll(async () => {
  h = await startHarness();
}, 180_000);
afterAll(async () => {
  await h?.close();
});

const FILE: Record<string, Answer> = {
  workspace_load: { value: null },
  workspace_save: { value: null },
  workspace_clear: { value: null },
};

describe("the workspace in the application", () => {
  it("design mode opens the default workspace, saved through the native commands", async () => {
    const p = await openPage(h, FILE);
    await toOmsLogin(p);
    await p.page.getByRole("button", { name: "Skip login — design mode" }).click();
    await p.page.locator(".workspace-host .dv-groupview").first().waitFor();
    await expect.poll(async () => (await p.names()).includes("workspace_save")).toBe(true);

    const toolbar = p.page.getByRole("toolbar", { name: "Trading actions" });
    expect(await toolbar.locator("button").count()).toBe(24);
    expect(await p.page.locator(".dv-tab").allTextContents()).toEqual(
      expect.arrayContaining(
        ["Market Watch", "Trade Log", "Message Window", "Market Depth By Price"].map((t) => expect.stringContaining(t)),
      ),
    );
    await p.page.waitForTimeout(300);
    await p.page.screenshot({ path: "/tmp/shots/default-workspace.png" });
    await p.page.screenshot({ path: `${webDir}test-results/default-workspace.png` });

    // The View menu lists the catalog; choosing a panel opens it in the workspace.
    await p.page.getByRole("button", { name: "View" }).click();
    // The demo user is a client: 29 panels (no Trading) and the reset.
    expect(await p.page.getByRole("menuitem").count()).toBe(30);
    expect(await p.page.getByRole("menuitem", { name: "Trading", exact: true }).count()).toBe(0);
    await p.page.getByRole("menuitem", { name: "Dashboard" }).click();
    await expect.poll(() => p.page.locator(".dv-tab", { hasText: "Dashboard" }).count()).toBe(1);

    const save = (await p.commands()).filter((c) => c.cmd === "workspace_save").at(-1)!;
    expect(Object.keys((save.args.layout as { layout: { panels: object } }).layout.panels)).toContain("market-watch");
    expect(p.errors).toEqual([]);
    await p.close();
  });

  it("in design mode the toolbar opens the order windows, and nothing but the layout reaches native code", async () => {
    const p = await openPage(h, FILE);
    await toOmsLogin(p);
    const beforeDesign = (await p.commands()).length;
    await p.page.getByRole("button", { name: "Skip login — design mode" }).click();
    const toolbar = p.page.getByRole("toolbar", { name: "Trading actions" });
    await toolbar.waitFor();

    for (const [button, title] of [
      ["Bunch Order", "Bunch Order"],
      ["Change Order", "Change Order"],
      ["Cancel Order", "Cancel Order"],
    ]) {
      await toolbar.getByRole("button", { name: button, exact: true }).click();
      await p.page.getByRole("heading", { name: title, exact: true }).waitFor();
    }

    const native = new Set((await p.commands()).slice(beforeDesign).map((c) => c.cmd));
    expect([...native].filter((c) => !c.startsWith("workspace_"))).toEqual([]);
    expect(p.errors).toEqual([]);
    await p.close();
  });
});
