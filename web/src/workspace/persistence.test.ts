import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { installFakeIpc, removeFakeIpc, type FakeIpc } from "../test/fakeIpc";
import {
  MISSING_LAYOUT,
  NO_RESTORABLE_PANELS,
  WORKSPACE_STORAGE_KEY,
  clearSavedWorkspace,
  closedPanelsOf,
  createSaveScheduler,
  loadSavedWorkspace,
  pruneLayout,
  saveWorkspace,
  type SavedWorkspace,
} from "./persistence";
import { isPanelAllowed } from "./catalog";

function record(marker: string, extra: Partial<SavedWorkspace> = {}): SavedWorkspace {
  return {
    version: 1,
    layout: {
      grid: { root: { type: "branch", data: [] }, width: 1, height: 1, orientation: "HORIZONTAL" },
      panels: { [marker]: { id: marker } },
    } as never,
    openPanels: [marker],
    closedPanels: [],
    activePanel: marker,
    updatedAt: "2026-01-01T00:00:00.000Z",
    ...extra,
  };
}

let ipc: FakeIpc;

beforeEach(() => {
  localStorage.clear();
  ipc = installFakeIpc();
});

afterEach(() => {
  removeFakeIpc();
});

describe("loading the saved workspace", () => {
  const fileOk = record("from-file");
  const browserOk = record("from-browser");
  const cases: {
    name: string;
    file?: unknown;
    rejects?: boolean;
    browser?: string | null;
    want: string | null;
    copyAfter?: string | null;
  }[] = [
    {
      name: "a valid file wins and replaces the browser copy",
      file: fileOk,
      browser: JSON.stringify(browserOk),
      want: "from-file",
      copyAfter: "from-file",
    },
    { name: "a file of version 2 is ignored", file: { ...fileOk, version: 2 }, browser: JSON.stringify(browserOk), want: "from-browser" },
    {
      name: "a file without layout is ignored",
      file: { ...fileOk, layout: undefined },
      browser: JSON.stringify(browserOk),
      want: "from-browser",
    },
    {
      name: "a file whose layout is null is ignored",
      file: { ...fileOk, layout: null },
      browser: JSON.stringify(browserOk),
      want: "from-browser",
    },
    { name: "a file that is a list is ignored", file: [fileOk], browser: JSON.stringify(browserOk), want: "from-browser" },
    { name: "a missing file falls back to the browser copy", file: null, browser: JSON.stringify(browserOk), want: "from-browser" },
    { name: "a failing load falls back to the browser copy", rejects: true, browser: JSON.stringify(browserOk), want: "from-browser" },
    { name: "a browser copy of another version is nothing", file: null, browser: JSON.stringify({ ...browserOk, version: 2 }), want: null },
    { name: "a browser copy that does not parse is nothing", file: null, browser: "{not json", want: null },
    { name: "nothing anywhere is nothing", file: null, browser: null, want: null },
  ];
  it.each(cases)("$name", async (c) => {
    if (c.browser) localStorage.setItem(WORKSPACE_STORAGE_KEY, c.browser);
    ipc.on("workspace_load", () => {
      if (c.rejects) throw "disk on fire";
      return c.file ?? null;
    });
    const got = await loadSavedWorkspace();
    expect(got ? Object.keys(got.layout.panels)[0] : null).toBe(c.want);
    if (c.copyAfter) {
      expect(Object.keys(JSON.parse(localStorage.getItem(WORKSPACE_STORAGE_KEY)!).layout.panels)).toEqual([c.copyAfter]);
    }
  });

  it("outside the application uses the browser copy and calls nothing", async () => {
    removeFakeIpc();
    localStorage.setItem(WORKSPACE_STORAGE_KEY, JSON.stringify(browserOk));
    expect((await loadSavedWorkspace())?.activePanel).toBe("from-browser");
  });
});

describe("saving and clearing", () => {
  it("writes browser storage first, then the file with the record as layout", async () => {
    let copyWhenNativeRan: string | null = null;
    ipc.on("workspace_save", (m) => {
      copyWhenNativeRan = localStorage.getItem(WORKSPACE_STORAGE_KEY);
      expect(m.args).toEqual({ layout: record("a") });
      return null;
    });
    await saveWorkspace(record("a"));
    expect(JSON.parse(copyWhenNativeRan!)).toEqual(record("a"));
  });

  it("keeps the record's key order", async () => {
    await saveWorkspace(record("a"));
    const sent = JSON.parse(ipc.sent.find((t) => t.includes("workspace_save"))!);
    expect(Object.keys(sent.args.layout)).toEqual(["version", "layout", "openPanels", "closedPanels", "activePanel", "updatedAt"]);
  });

  it.each([
    ["no record", null],
    ["version 2", { ...record("a"), version: 2 }],
    ["a version given as text", { ...record("a"), version: "1" }],
  ])("ignores %s", async (_name, value) => {
    await saveWorkspace(value as never);
    expect(localStorage.getItem(WORKSPACE_STORAGE_KEY)).toBeNull();
    expect(ipc.calls("workspace_save")).toHaveLength(0);
  });

  it("still saves the file when browser storage refuses, and swallows a failing file", async () => {
    vi.spyOn(window, "localStorage", "get").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    ipc.on("workspace_save", () => {
      throw "No space left on device";
    });
    await expect(saveWorkspace(record("a"))).resolves.toBeUndefined();
    expect(ipc.calls("workspace_save")).toHaveLength(1);
  });

  it("clears the browser copy, then the file", async () => {
    localStorage.setItem(WORKSPACE_STORAGE_KEY, JSON.stringify(record("a")));
    ipc.on("workspace_clear", () => {
      expect(localStorage.getItem(WORKSPACE_STORAGE_KEY)).toBeNull();
      return null;
    });
    await clearSavedWorkspace();
    expect(ipc.calls("workspace_clear")).toHaveLength(1);
  });
});

describe("the recently closed list of a record", () => {
  it.each([
    ["absent", undefined, []],
    ["not a list", "market-watch", []],
    ["texts only", ["a", 3, null, "b"], ["a", "b"]],
    ["at most 20", Array.from({ length: 25 }, (_, i) => `p${i}`), Array.from({ length: 20 }, (_, i) => `p${i}`)],
    ["unknown ids kept", ["no-such-panel", "trade-log"], ["no-such-panel", "trade-log"]],
  ])("%s", (_name, closed, want) => {
    expect(closedPanelsOf({ ...record("a"), closedPanels: closed as never })).toEqual(want);
  });
});

// A layout as the docking view writes it: a split with two groups, plus one floating group.
function savedLayout() {
  return {
    grid: {
      root: {
        type: "branch",
        data: [
          { type: "leaf", data: { views: ["market-watch", "bogus", "trade-log"], activeView: "bogus", id: "1" }, size: 600 },
          {
            type: "branch",
            data: [
              { type: "leaf", data: { views: ["bogus-2"], activeView: "bogus-2", id: "2" }, size: 300 },
              {
                type: "leaf",
                data: {
                  views: ["trading", "activity-log"],
                  activeView: "trading",
                  id: "3",
                  tabGroups: [{ id: "tg", collapsed: false, panelIds: ["trading", "activity-log"] }],
                },
                size: 300,
              },
            ],
            size: 400,
          },
        ],
        size: 800,
      },
      width: 1000,
      height: 800,
      orientation: "HORIZONTAL",
      maximizedNode: { location: [0] },
    },
    panels: {
      "market-watch": { id: "market-watch", contentComponent: "marketWatch", title: "Market Watch" },
      "trade-log": { id: "trade-log", contentComponent: "tradeLog", title: "Trade Log" },
      "activity-log": { id: "activity-log", contentComponent: "activityLog", title: "Activity Log" },
      trading: { id: "trading", contentComponent: "trading", title: "Trading" },
      bogus: { id: "bogus", contentComponent: "bogus", title: "Bogus" },
      "bogus-2": { id: "bogus-2", contentComponent: "bogus", title: "Bogus 2" },
      "scrip-browse": { id: "scrip-browse", contentComponent: "scripBrowse", title: "Scrip Browse" },
    },
    activeGroup: "1",
    floatingGroups: [
      {
        data: { views: ["bogus", "scrip-browse"], activeView: "bogus", id: "4" },
        position: { top: 96, left: 72, width: 560, height: 440 },
      },
    ],
  };
}

describe("pruning a saved layout", () => {
  const client = (id: string) => isPanelAllowed(id, { role: "client" });
  const trader = (id: string) => isPanelAllowed(id, { role: "trader" });

  it("drops unknown panels everywhere and falls back to the first remaining tab", () => {
    const original = savedLayout();
    const before = JSON.stringify(original);
    const out = pruneLayout(original, trader) as unknown as ReturnType<typeof savedLayout>;
    expect(JSON.stringify(original)).toBe(before);
    expect(Object.keys(out.panels).sort()).toEqual(["activity-log", "market-watch", "scrip-browse", "trade-log", "trading"]);
    const [main, column] = out.grid.root.data as [any, any];
    expect(main.data).toEqual({ views: ["market-watch", "trade-log"], activeView: "market-watch", id: "1" });
    // A group that held only an unknown panel stays, empty.
    expect(column.data[0].data).toEqual({ views: [], id: "2" });
    expect(column.data[1].data.views).toEqual(["trading", "activity-log"]);
    expect(out.floatingGroups[0]!.data).toEqual({ views: ["scrip-browse"], activeView: "scrip-browse", id: "4" });
    expect(out.floatingGroups[0]!.position).toEqual({ top: 96, left: 72, width: 560, height: 440 });
    expect(out.grid.maximizedNode).toEqual({ location: [0] });
  });

  it("drops a panel withheld from clients, from its group and its tab group", () => {
    const out = pruneLayout(savedLayout(), client) as unknown as ReturnType<typeof savedLayout>;
    const group = (out.grid.root.data[1] as any).data[1].data;
    expect(group.views).toEqual(["activity-log"]);
    expect(group.activeView).toBe("activity-log");
    expect(group.tabGroups[0].panelIds).toEqual(["activity-log"]);
    expect(out.panels).not.toHaveProperty("trading");
  });

  it.each([
    ["no layout", undefined, MISSING_LAYOUT],
    ["a layout that is text", "grid", MISSING_LAYOUT],
    ["a layout that is a list", [], MISSING_LAYOUT],
    ["no panels", { grid: savedLayout().grid }, NO_RESTORABLE_PANELS],
    ["panels that are a list", { ...savedLayout(), panels: [] }, NO_RESTORABLE_PANELS],
    ["only unknown panels", { ...savedLayout(), panels: { bogus: { id: "bogus" } } }, NO_RESTORABLE_PANELS],
    ["only Trading, for a client", { ...savedLayout(), panels: { trading: { id: "trading" } } }, NO_RESTORABLE_PANELS],
  ])("refuses %s", (_name, layout, text) => {
    expect(() => pruneLayout(layout, client)).toThrow(text);
  });
});

describe("save timing", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function fakeView() {
    return {
      toJSON: () => ({ grid: {}, panels: {} }),
      panels: [{ id: "market-watch" }],
      activePanel: { id: "market-watch" },
    } as never;
  }

  it("five changes 100 ms apart give one save, 400 ms after the last", async () => {
    const s = createSaveScheduler({ view: fakeView, closed: () => ["trade-log"] });
    for (let i = 0; i < 5; i++) {
      s.schedule();
      await vi.advanceTimersByTimeAsync(100);
    }
    expect(ipc.calls("workspace_save")).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(299);
    expect(ipc.calls("workspace_save")).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(ipc.calls("workspace_save")).toHaveLength(1);
    expect(ipc.calls("workspace_save")[0]!.args.layout).toMatchObject({ closedPanels: ["trade-log"], activePanel: "market-watch" });
  });

  it("saves nothing while restoring, neither timed nor flushed", async () => {
    const s = createSaveScheduler({ view: fakeView, closed: () => [] });
    s.schedule();
    s.setRestoring(true);
    await vi.advanceTimersByTimeAsync(1000);
    s.flush();
    s.schedule();
    await vi.advanceTimersByTimeAsync(1000);
    expect(ipc.calls("workspace_save")).toHaveLength(0);
  });

  it("a flush writes the pending state at once and cancels the timer", async () => {
    const s = createSaveScheduler({ view: fakeView, closed: () => [] });
    s.schedule();
    s.flush();
    expect(ipc.calls("workspace_save")).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1000);
    expect(ipc.calls("workspace_save")).toHaveLength(1);
  });

  it("does nothing without a view", async () => {
    const s = createSaveScheduler({ view: () => null, closed: () => [] });
    s.schedule();
    s.flush();
    await vi.advanceTimersByTimeAsync(1000);
    expect(ipc.sent).toHaveLength(0);
  });
});
