// @vitest-environment node
// The docking workspace in Chromium: the default layout, saving and restoring across a
// restart, the file against the browser copy, pruning, the shortcuts and the close hook.
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";

import { openFixture, startFixture, workspaceReady, type FixtureHarness, type FixturePage } from "./fixture/harness";

vi.setConfig({ testTimeout: 120_000 });

let h: FixtureHarness;
beforeAll(async () => {
  h = await startFixture();
}, 120_000);
afterAll(async () => {
  await h?.close();
});

type Json = any;

async function saved(p: FixturePage): Promise<Json> {
  return p.file();
}

/** Runs a function of the page's workspace context and its docking view. */
function inPage<T>(p: FixturePage, fn: string): Promise<T> {
  return p.page.evaluate(`(() => { const ws = window.__ws; const api = ws.apiRef.current; ${fn} })()`) as Promise<T>;
}

function groupsOf(layout: Json): Json[] {
  const out: Json[] = [];
  const walk = (node: Json) => {
    if (node.type === "leaf") out.push(node.data);
    else node.data.forEach(walk);
  };
  walk(layout.grid.root);
  return out;
}

async function settled(p: FixturePage, check: (file: Json) => boolean): Promise<Json> {
  await expect.poll(async () => check(await saved(p)), { timeout: 5000 }).toBe(true);
  return saved(p);
}

describe("a fresh start", () => {
  it("shows the default layout, active Market Watch, and saves it at once to both places", async () => {
    const p = await openFixture(h);
    await workspaceReady(p);
    const file = await settled(p, (f) => f !== null);
    const { layout } = file;
    expect(layout.grid.orientation).toBe("HORIZONTAL");
    const [left, depth] = layout.grid.root.data;
    expect(left.type).toBe("branch");
    expect(left.data.map((n: Json) => n.data.views)).toEqual([
      ["market-watch", "trade-log", "outstanding-log", "activity-log", "scrip-browse"],
      ["message-window"],
    ]);
    expect(left.data[0].data.activeView).toBe("market-watch");
    expect(left.data[1].size).toBe(180);
    expect(depth.data).toMatchObject({ views: ["market-depth-order", "market-depth-price"], activeView: "market-depth-price" });
    expect(depth.size).toBe(340);
    expect(layout.activeGroup).toBe(left.data[0].data.id);
    expect(layout).not.toHaveProperty("floatingGroups");
    expect(Object.keys(layout.panels)).toHaveLength(8);
    for (const panel of Object.values<Json>(layout.panels)) expect(Object.keys(panel)).toEqual(["id", "contentComponent", "title"]);
    expect(layout.panels["market-depth-price"]).toEqual({
      id: "market-depth-price",
      contentComponent: "marketDepthPrice",
      title: "Market Depth By Price",
    });
    expect(file).toMatchObject({ version: 1, closedPanels: [], activePanel: "market-watch" });
    expect(file.updatedAt).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(JSON.parse((await p.browserCopy())!)).toEqual(file);
    expect((await p.sent()).map((s) => s.cmd).slice(0, 2)).toEqual(["workspace_load", "workspace_save"]);
    expect(await p.page.locator(".dv-groupview.dv-active-group .dv-tab.dv-active-tab").textContent()).toContain("Market Watch");
    expect(p.errors).toEqual([]);
    await p.close();
  });
});

describe("saving and restoring across a restart", () => {
  it("keeps splits, a tab group, a floating group, a maximised group and the closed list", async () => {
    const first = await openFixture(h);
    await workspaceReady(first);
    await settled(first, (f) => f !== null);
    await inPage(
      first,
      `
      ws.openPanel("dashboard", { panelId: "dashboard", referencePanelId: "message-window", direction: "right" });
      const main = api.getPanel("market-watch").group;
      const tg = api.createTabGroup({ groupId: main.id, label: "Logs" });
      api.addPanelToTabGroup({ groupId: main.id, tabGroupId: tg.id, panelId: "trade-log" });
      api.addPanelToTabGroup({ groupId: main.id, tabGroupId: tg.id, panelId: "activity-log" });
      ws.closePanel("scrip-browse");
      ws.closePanel("outstanding-log");
      return ws.openPanelFloating("detailed-quote");
    `,
    );
    await inPage(first, `api.getPanel("market-depth-order").group.api.maximize();`);
    const before = await settled(first, (f) =>
      Boolean(f.layout.floatingGroups && f.layout.grid.maximizedNode && f.layout.panels.dashboard),
    );
    await first.close();

    expect(before.closedPanels).toEqual(["outstanding-log", "scrip-browse"]);
    expect(before.layout.floatingGroups).toHaveLength(1);
    expect(before.layout.floatingGroups[0].data.views).toEqual(["detailed-quote"]);
    expect(before.layout.floatingGroups[0].position).toMatchObject({ left: 72, top: 96, width: 720, height: 560 });
    const main = groupsOf(before.layout).find((g) => g.views.includes("market-watch"));
    expect(main.tabGroups).toEqual([expect.objectContaining({ label: "Logs", panelIds: ["trade-log", "activity-log"], collapsed: false })]);

    // The restart: only the file survives; browser storage is empty.
    const second = await openFixture(h, { file: before, browserCopy: null });
    await workspaceReady(second);
    const after = await settled(second, (f) => f.updatedAt !== before.updatedAt);
    expect(after.layout).toEqual(before.layout);
    expect(after.closedPanels).toEqual(before.closedPanels);
    expect(after.openPanels.slice().sort()).toEqual(before.openPanels.slice().sort());
    expect(await inPage(second, `return api.getPanel("market-depth-order").group.api.isMaximized();`)).toBe(true);
    expect(await inPage(second, `return api.getPanel("detailed-quote").group.api.location.type;`)).toBe("floating");
    expect(await second.page.locator(".dv-floating-titlebar").count()).toBeGreaterThan(0);
    expect(second.errors).toEqual([]);
    await second.close();
  });

  it.each([
    ["a valid file wins over a different browser copy and replaces it", "file", 1, "file"],
    ["a file of version 2 gives way to the browser copy", "browser", 2, "browser"],
  ])("%s", async (_name, want, fileVersion) => {
    const base = await openFixture(h);
    await workspaceReady(base);
    const fresh = await settled(base, (f) => f !== null);
    await base.close();
    const withPanel = (id: string, version: number) => {
      const r = JSON.parse(JSON.stringify(fresh));
      r.version = version;
      r.layout.panels[id] = { id, contentComponent: id === "dashboard" ? "dashboard" : "reports", title: id };
      groupsOf(r.layout)[0].views.push(id);
      return r;
    };
    const file = withPanel("dashboard", fileVersion);
    const browser = withPanel("reports", 1);
    const p = await openFixture(h, { file, browserCopy: JSON.stringify(browser) });
    await workspaceReady(p);
    const open = await inPage<string[]>(p, `return api.panels.map((x) => x.id);`);
    expect(open.includes("dashboard")).toBe(want === "file");
    expect(open.includes("reports")).toBe(want === "browser");
    const copy = JSON.parse((await p.browserCopy())!);
    expect(Boolean(copy.layout.panels.dashboard)).toBe(want === "file");
    await p.close();
  });

  it("in a plain browser the browser copy alone carries the layout", async () => {
    const context = await h.browser.newContext({ viewport: { width: 1280, height: 800 } });
    const first = await openFixture(h, { noBridge: true }, { context });
    await workspaceReady(first);
    await inPage(first, `ws.openPanel("settings");`);
    await expect.poll(async () => (await first.browserCopy())?.includes('"settings"')).toBe(true);
    await first.close();
    const second = await openFixture(h, { noBridge: true }, { context });
    await workspaceReady(second);
    expect(await inPage(second, `return Boolean(api.getPanel("settings"));`)).toBe(true);
    await second.close();
    await context.close();
  });
});

describe("restoring a layout with panels the user may not see", () => {
  async function layoutWith(extra: (r: Json) => void): Promise<Json> {
    const p = await openFixture(h);
    await workspaceReady(p);
    const r = await settled(p, (f) => f !== null);
    await p.close();
    extra(r);
    return r;
  }

  it("drops unknown and withheld panels, keeps an emptied group, falls back to the first tab", async () => {
    const record = await layoutWith((r) => {
      const [main, message] = groupsOf(r.layout);
      main.views.splice(1, 0, "gone-panel");
      main.activeView = "gone-panel";
      message.views = ["trading"];
      message.activeView = "trading";
      r.layout.panels["gone-panel"] = { id: "gone-panel", contentComponent: "gonePanel", title: "Gone" };
      r.layout.panels.trading = { id: "trading", contentComponent: "trading", title: "Trading" };
    });
    const p = await openFixture(h, { file: record }, { query: "?role=client" });
    await workspaceReady(p);
    const after = await settled(p, (f) => f.updatedAt !== record.updatedAt);
    const [main, message] = groupsOf(after.layout);
    expect(main.views).toEqual(["market-watch", "trade-log", "outstanding-log", "activity-log", "scrip-browse"]);
    expect(main.activeView).toBe("market-watch");
    expect(message.views).toEqual([]);
    expect(after.layout.panels).not.toHaveProperty("trading");
    expect(await inPage(p, `return api.groups.length;`)).toBe(3);
    await p.close();
  });

  it("a layout of Trading alone, for a client, gives the default layout and a warning", async () => {
    const record = await layoutWith((r) => {
      r.layout.grid.root.data = [{ type: "leaf", data: { views: ["trading"], activeView: "trading", id: "1" }, size: 1280 }];
      r.layout.panels = { trading: { id: "trading", contentComponent: "trading", title: "Trading" } };
      r.layout.activeGroup = "1";
      r.closedPanels = ["trade-log"];
    });
    const p = await openFixture(h, { file: record }, { query: "?role=client" });
    await workspaceReady(p);
    const after = await settled(p, (f) => f.updatedAt !== record.updatedAt);
    expect(Object.keys(after.layout.panels)).toHaveLength(8);
    expect(after.closedPanels).toEqual([]);
    expect(p.warnings.some((w) => w.includes("Failed to restore workspace layout, using default"))).toBe(true);
    // Trading cannot be opened by a client by any path.
    await inPage(p, `ws.openPanel("trading"); ws.openPanelRight("trading"); return ws.openPanelFloating("trading");`);
    expect(await inPage(p, `return Boolean(api.getPanel("trading"));`)).toBe(false);
    await p.close();
  });

  it("a layout the docking view rejects falls back to the default", async () => {
    const record = await layoutWith((r) => {
      r.layout.grid.root = { type: "leaf", data: { views: ["market-watch"], id: 7 } };
    });
    const p = await openFixture(h, { file: record });
    await workspaceReady(p);
    const after = await settled(p, (f) => f.updatedAt !== record.updatedAt);
    expect(Object.keys(after.layout.panels)).toHaveLength(8);
    expect(p.warnings.some((w) => w.includes("Failed to restore workspace layout, using default"))).toBe(true);
    expect(p.errors).toEqual([]);
    await p.close();
  });
});

describe("working in the workspace", () => {
  it("Ctrl+W keeps the last 20 closed, Ctrl+Shift+T brings them back by the default rules", async () => {
    const p = await openFixture(h);
    await workspaceReady(p);
    await inPage(p, `for (const d of ws.panels) ws.openPanel(d.id);`);
    expect(await inPage(p, `return api.panels.length;`)).toBe(30);
    const closedOrder: string[] = [];
    for (let i = 0; i < 21; i++) {
      closedOrder.unshift(await inPage<string>(p, `return api.activePanel.id;`));
      await p.page.keyboard.press("Control+w");
    }
    const closed = await inPage<string[]>(p, `return ws.closedPanelIds;`);
    expect(closed).toEqual(closedOrder.slice(0, 20));
    await p.page.keyboard.press("Control+Shift+T");
    const back = closedOrder[0]!;
    expect(await inPage<string[]>(p, `return ws.closedPanelIds;`)).toEqual(closedOrder.slice(1, 20));
    expect(await inPage(p, `return api.activePanel.id;`)).toBe(back);
    // Closing twice keeps one entry.
    await p.page.keyboard.press("Control+w");
    await inPage(p, `ws.openPanel(${JSON.stringify(back)}); ws.closePanel(${JSON.stringify(back)});`);
    const again = await inPage<string[]>(p, `return ws.closedPanelIds;`);
    expect(again.filter((id) => id === back)).toHaveLength(1);
    await p.close();
  });

  it("the tab's close button does not enter the recently closed list", async () => {
    const p = await openFixture(h);
    await workspaceReady(p);
    await p.page.locator(".dv-tab", { hasText: "Trade Log" }).hover();
    await p.page.locator(".dv-tab", { hasText: "Trade Log" }).getByRole("button", { name: "Close" }).click();
    expect(await inPage(p, `return Boolean(api.getPanel("trade-log"));`)).toBe(false);
    expect(await inPage(p, `return ws.closedPanelIds;`)).toEqual([]);
    await p.close();
  });

  it("opening a shown panel only activates it; a floating one docks back", async () => {
    const p = await openFixture(h);
    await workspaceReady(p);
    await inPage(p, `ws.openPanel("trade-log");`);
    expect(await inPage(p, `return [api.panels.length, api.activePanel.id];`)).toEqual([8, "trade-log"]);
    await inPage(p, `return ws.openPanelFloating("scrip-browse");`);
    expect(await inPage(p, `return api.getPanel("scrip-browse").group.api.location.type;`)).toBe("floating");
    await inPage(p, `ws.openPanel("scrip-browse");`);
    expect(await inPage(p, `return [api.getPanel("scrip-browse").group.api.location.type, api.panels.length];`)).toEqual(["grid", 8]);
    await p.close();
  });

  it("the depth panels go to the right: beside each other, or a 340 px group right of the rest", async () => {
    const p = await openFixture(h);
    await workspaceReady(p);
    await inPage(p, `ws.closePanel("market-depth-order"); ws.closePanel("market-depth-price");`);
    await inPage(p, `ws.openPanelRight("market-depth-price");`);
    const [right, groupWidth] = await inPage<[number, number]>(
      p,
      `
      const g = api.getPanel("market-depth-price").group;
      return [g.element.getBoundingClientRect().right, g.api.width];`,
    );
    expect(groupWidth).toBe(340);
    expect(right).toBe(1280);
    await inPage(p, `ws.openPanelRight("market-depth-order");`);
    expect(await inPage(p, `return api.getPanel("market-depth-order").group.panels.map((x) => x.id);`)).toEqual([
      "market-depth-price",
      "market-depth-order",
    ]);
    await p.close();
  });

  it("Ctrl+Shift+F maximises the active group and restores it; the save records it", async () => {
    const p = await openFixture(h);
    await workspaceReady(p);
    await p.page.keyboard.press("Control+Shift+F");
    const on = await settled(p, (f) => Boolean(f.layout.grid.maximizedNode));
    expect(on.layout.grid.maximizedNode).toEqual({ location: [0, 0] });
    await p.page.keyboard.press("Control+Shift+F");
    await settled(p, (f) => !f.layout.grid.maximizedNode);
    await p.close();
  });

  it("reset clears the saved copies, rebuilds the default and saves it", async () => {
    const p = await openFixture(h);
    await workspaceReady(p);
    await inPage(p, `ws.openPanel("reports"); ws.closePanel("trade-log"); return ws.openPanelFloating("top-30-movers");`);
    await settled(p, (f) => Boolean(f.layout.panels.reports));
    await p.page.getByRole("button", { name: "Restore Default Layout" }).click();
    const after = await settled(p, (f) => !f.layout.panels.reports);
    expect(Object.keys(after.layout.panels)).toHaveLength(8);
    expect(after.closedPanels).toEqual([]);
    const cmds = (await p.sent()).map((s) => s.cmd);
    const clearAt = cmds.lastIndexOf("workspace_clear");
    expect(clearAt).toBeGreaterThan(0);
    expect(cmds.slice(clearAt + 1)).toContain("workspace_save");
    await p.close();
  });
});

describe("when the program closes", () => {
  it("the close hook posts one save of the current state before it returns", async () => {
    const p = await openFixture(h);
    await workspaceReady(p);
    await settled(p, (f) => f !== null);
    const result = await p.page.evaluate(() => {
      const w = window as unknown as { __ws: { openPanel(id: string): void }; __sent: { cmd: string; args: any }[] };
      w.__ws.openPanel("messages");
      const before = w.__sent.length;
      // What the shell runs when main is closing.
      window.dispatchEvent(new CustomEvent("quillmoor:before-close"));
      window.dispatchEvent(new Event("pagehide"));
      Object.defineProperty(document, "visibilityState", { configurable: true, get: () => "hidden" });
      document.dispatchEvent(new Event("visibilitychange"));
      const posted = w.__sent.slice(before);
      return posted.map((s) => [s.cmd, Boolean(s.args.layout?.layout?.panels?.messages)]);
    });
    expect(result).toEqual([["workspace_save", true]]);
    await p.close();
  });
});
