import { describe, expect, it } from "vitest";

import { installFakeIpc, removeFakeIpc } from "../test/fakeIpc";
import { WORKSPACE_STORAGE_KEY, loadSavedWorkspace } from "./persistence";
import { dockLayoutSchema, floatPanelEntrySchema, panelDockRequestSchema, savedWorkspaceSchema, textMapSchema } from "./schema";

const layout = { grid: { root: { type: "branch", data: [] } }, panels: { "market-watch": { id: "market-watch" } } };
const base = { version: 1, layout, openPanels: ["market-watch"], closedPanels: [], activePanel: "market-watch", updatedAt: "t" };

describe("saved workspace records", () => {
  it.each([
    ["a whole record", base, { closedPanels: [], activePanel: "market-watch" }],
    ["only version and layout", { version: 1, layout }, { openPanels: [], closedPanels: [], activePanel: null, updatedAt: "" }],
    ["a closed list with non-texts", { ...base, closedPanels: ["a", 3, null, "b"] }, { closedPanels: ["a", "b"] }],
    ["a closed list that is text", { ...base, closedPanels: "a" }, { closedPanels: [] }],
    ["an active panel that is a number", { ...base, activePanel: 4 }, { activePanel: null }],
    ["extra keys, kept", { ...base, savedBy: "someone" }, { savedBy: "someone" }],
  ])("accepts %s", (_name, value, want) => {
    expect(savedWorkspaceSchema.parse(value)).toMatchObject(want);
  });

  it.each([
    ["version 2", { ...base, version: 2 }],
    ["version as text", { ...base, version: "1" }],
    ["no layout", { ...base, layout: undefined }],
    ["a null layout", { ...base, layout: null }],
    ["a list", [base]],
    ["text", "{}"],
  ])("refuses %s", (_name, value) => {
    expect(savedWorkspaceSchema.safeParse(value).success).toBe(false);
  });

  it("copies the file's record to browser storage as it came, extra keys and order included", async () => {
    localStorage.clear();
    const file = { updatedAt: "t", version: 1, layout, zeta: { keep: true } };
    installFakeIpc().on("workspace_load", () => file);
    try {
      expect((await loadSavedWorkspace())?.layout).toEqual(layout);
      expect(localStorage.getItem(WORKSPACE_STORAGE_KEY)).toBe(JSON.stringify(file));
    } finally {
      removeFakeIpc();
    }
  });
});

describe("layout panel tables", () => {
  it.each([
    ["panels keyed by id", layout, true],
    ["an empty panel table", { ...layout, panels: {} }, true],
    ["panels as a list", { ...layout, panels: [] }, false],
    ["no panels", { grid: layout.grid }, false],
    ["panels as null", { ...layout, panels: null }, false],
  ])("%s", (_name, value, ok) => {
    expect(dockLayoutSchema.safeParse(value).success).toBe(ok);
  });
});

describe("records other windows write", () => {
  it.each([
    ["texts kept, other values dropped", { a: "g1", b: 2, c: null }, { a: "g1" }],
    ["a list is no map", ["g1"], {}],
    ["nothing is an empty map", undefined, {}],
  ])("group map: %s", (_name, value, want) => {
    expect(textMapSchema.parse(value)).toEqual(want);
  });

  it.each([
    ["a full entry", { id: "trade-log", title: "T", component: "tradeLog" }, { id: "trade-log", title: "T", component: "tradeLog" }],
    ["a title of the wrong type", { id: "trade-log", title: 7 }, { id: "trade-log", title: "", component: "" }],
    ["no id", { title: "T" }, null],
    ["an empty id", { id: "" }, null],
    ["an id that is a number", { id: 3 }, null],
  ])("panel entry: %s", (_name, value, want) => {
    const got = floatPanelEntrySchema.safeParse(value);
    expect(got.success ? got.data : null).toEqual(want);
  });

  it.each([
    ["a plain request", { panelId: "p", at: 1 }, { panelId: "p", at: 1 }],
    [
      "a full request",
      { panelId: "p", referencePanelId: "q", direction: "left", screenX: 5, screenY: 6 },
      { referencePanelId: "q", direction: "left", screenX: 5, screenY: 6 },
    ],
    ["an unknown direction counts as none", { panelId: "p", direction: "sideways", referencePanelId: "q" }, { direction: null }],
    ["a screen position given as text counts as none", { panelId: "p", screenX: "5" }, { screenX: null }],
    ["no panel id", { at: 1 }, null],
    ["an empty panel id", { panelId: "" }, null],
    ["not an object", "p", null],
  ])("dock request: %s", (_name, value, want) => {
    const got = panelDockRequestSchema.safeParse(value);
    if (want === null) expect(got.success).toBe(false);
    else expect(got.data).toMatchObject(want);
  });
});
