import { afterEach, describe, expect, it, vi } from "vitest";

import {
  floatPageUrl,
  forgetUndocked,
  groupTitle,
  markUndocked,
  newDragSessionId,
  newGroupId,
  normalisePanels,
  readFloatRecord,
  readList,
  readMap,
  undockedPanelIds,
  updateFloatGroupRecord,
} from "./records";

afterEach(() => localStorage.clear());

describe("ids", () => {
  it("a group id is g, the time in base 36 and six base-36 characters", () => {
    expect(newGroupId(1_700_000_000_000, () => 0.5)).toBe(`g${(1_700_000_000_000).toString(36)}iiiiii`);
    expect(newGroupId()).toMatch(/^g[0-9a-z]{8,}[0-9a-z]{6}$/);
    expect(newGroupId(5, () => 0.999999)).toBe("g5zzzzzz");
  });
  it("a drag session id is the time, a dash and seven base-36 characters", () => {
    expect(newDragSessionId(42, () => 0)).toBe("42-0000000");
    expect(newDragSessionId()).toMatch(/^\d+-[0-9a-z]{7}$/);
  });
  it("two group ids in the same millisecond differ", () => {
    expect(newGroupId(1)).not.toBe(newGroupId(1));
  });
});

describe("stored values", () => {
  it.each([
    ["missing", null, [], {}],
    ["not JSON", "{oops", [], {}],
    ["a list where an object belongs", '["a"]', ["a"], {}],
    ["an object where a list belongs", '{"a":"g1"}', [], { a: "g1" }],
    ["a number", "7", [], {}],
    ["mixed entries keep the strings", '["a",1,null,"b"]', ["a", "b"], {}],
    ["map values that are not text go", '{"a":"g1","b":2}', [], { a: "g1" }],
  ])("%s", (_name, text, list, map) => {
    if (text !== null) localStorage.setItem("k", text);
    expect(readList("k")).toEqual(list);
    expect(readMap("k")).toEqual(map);
  });

  it("a record that is not an object reads as none", () => {
    localStorage.setItem("quillmoor.float.group-g1", "[1,2]");
    expect(readFloatRecord("group-g1")).toBeNull();
    localStorage.setItem("quillmoor.float.group-g1", "null");
    expect(readFloatRecord("group-g1")).toBeNull();
  });

  it("a write that fails (quota) is ignored", () => {
    const real = window.localStorage;
    const setItem = vi.fn(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    const full = { getItem: (k: string) => real.getItem(k), setItem, removeItem: (k: string) => real.removeItem(k) };
    Object.defineProperty(window, "localStorage", { value: full, configurable: true });
    try {
      expect(() => markUndocked("trade-log", "g1")).not.toThrow();
      expect(() => updateFloatGroupRecord("g1", { title: "x" })).not.toThrow();
      expect(setItem).toHaveBeenCalled();
    } finally {
      Object.defineProperty(window, "localStorage", { value: real, configurable: true });
    }
    expect(undockedPanelIds().size).toBe(0);
  });
});

describe("undocked set and map", () => {
  it("marking adds once to both; forgetting leaves both", () => {
    markUndocked("trade-log", "g1");
    markUndocked("trade-log", "g1");
    markUndocked("activity-log", "g1");
    expect(localStorage.getItem("quillmoor.undockedPanels")).toBe('["trade-log","activity-log"]');
    forgetUndocked("trade-log");
    expect([...undockedPanelIds()]).toEqual(["activity-log"]);
    expect(readMap("quillmoor.panelFloatGroups")).toEqual({ "activity-log": "g1" });
  });
});

describe("normalisePanels", () => {
  it("completes entries from the catalog and drops those without id", () => {
    expect(
      normalisePanels([
        { id: "trade-log" },
        { id: "custom", title: "Mine" },
        { title: "no id" },
        "trade-log",
        null,
        { id: "trade-log", title: "again" },
        { id: "message-window", title: "", component: 3 },
      ]),
    ).toEqual([
      { id: "trade-log", title: "Trade Log", component: "tradeLog" },
      { id: "custom", title: "Mine", component: "custom" },
      { id: "message-window", title: "Message Window", component: "messageWindow" },
    ]);
    expect(normalisePanels({ id: "trade-log" })).toEqual([]);
  });
});

describe("group records", () => {
  it("an update merges old, changes, then the fixed keys", () => {
    localStorage.setItem(
      "quillmoor.float.group-g1",
      JSON.stringify({ kind: "other", groupId: "zz", title: "A", openedAt: 5, demoMode: true }),
    );
    const next = updateFloatGroupRecord("g1", { title: "2 panels", groupId: "wrong" });
    expect(next).toMatchObject({ kind: "group", groupId: "g1", title: "2 panels", openedAt: 5, demoMode: true });
    expect(typeof next.updatedAt).toBe("number");
    expect(readFloatRecord("group-g1")).toEqual(next);
  });

  it.each([
    [[], "Floating"],
    [[{ id: "a", title: "Trade Log" }], "Trade Log"],
    [[{ id: "a", title: "" }], "a"],
    [
      [
        { id: "a", title: "A" },
        { id: "b", title: "B" },
      ],
      "2 panels",
    ],
  ])("title of %j is %s", (panels, title) => {
    expect(groupTitle(panels)).toBe(title);
  });
});

describe("floatPageUrl", () => {
  it("keeps the program's own scheme, host and path and drops the old query", () => {
    expect(floatPageUrl("quillmoor://localhost/index.html?x=1#h", "group", { id: "g a&b" })).toBe(
      "quillmoor://localhost/index.html?float=group&id=g%20a%26b",
    );
    expect(floatPageUrl("http://127.0.0.1:1420/", "tab-ghost", { title: "Trade Log" })).toBe(
      "http://127.0.0.1:1420/?float=tab-ghost&title=Trade%20Log",
    );
  });
});
