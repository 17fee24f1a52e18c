import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { installFakeIpc, removeFakeIpc, type FakeIpc } from "../test/fakeIpc";
import { LogicalPosition, LogicalSize, PhysicalPosition, PhysicalSize } from "./dpi";
import * as api from "./window";

let fake: FakeIpc;

beforeEach(() => {
  fake = installFakeIpc("main");
});
afterEach(removeFakeIpc);

type Call = (w: api.Window) => Promise<unknown>;

// One row per window operation: the call and the message it must post.
const operations: Array<[string, Call, string, Record<string, unknown>]> = [
  ["title", (w) => w.title(), "window.title", {}],
  ["setTitle", (w) => w.setTitle("Order Ticket"), "window.set_title", { title: "Order Ticket" }],
  ["setFocus", (w) => w.setFocus(), "window.set_focus", {}],
  ["close", (w) => w.close(), "window.close", {}],
  ["show", (w) => w.show(), "window.show", {}],
  ["hide", (w) => w.hide(), "window.hide", {}],
  ["center", (w) => w.center(), "window.center", {}],
  ["minimize", (w) => w.minimize(), "window.minimize", {}],
  ["unminimize", (w) => w.unminimize(), "window.unminimize", {}],
  ["maximize", (w) => w.maximize(), "window.maximize", {}],
  ["toggleMaximize", (w) => w.toggleMaximize(), "window.toggle_maximize", {}],
  ["startDragging", (w) => w.startDragging(), "window.start_dragging", {}],
  ["isMaximized", (w) => w.isMaximized(), "window.is_maximized", {}],
  ["isMinimized", (w) => w.isMinimized(), "window.is_minimized", {}],
  ["isVisible", (w) => w.isVisible(), "window.is_visible", {}],
  ["isFocused", (w) => w.isFocused(), "window.is_focused", {}],
  ["scaleFactor", (w) => w.scaleFactor(), "window.scale_factor", {}],
  ["innerSize", (w) => w.innerSize(), "window.inner_size", {}],
  ["outerSize", (w) => w.outerSize(), "window.outer_size", {}],
  ["innerPosition", (w) => w.innerPosition(), "window.inner_position", {}],
  ["outerPosition", (w) => w.outerPosition(), "window.outer_position", {}],
  ["setAlwaysOnTop", (w) => w.setAlwaysOnTop(true), "window.set_always_on_top", { value: true }],
  ["setIgnoreCursorEvents", (w) => w.setIgnoreCursorEvents(false), "window.set_ignore_cursor_events", { value: false }],
  ["setCursorIcon", (w) => w.setCursorIcon("grabbing"), "window.set_cursor_icon", { icon: "grabbing" }],
  ["setSize logical", (w) => w.setSize(new LogicalSize(420, 30)), "window.set_size", { width: 420, height: 30, logical: true }],
  ["setSize physical", (w) => w.setSize(new PhysicalSize(840, 60)), "window.set_size", { width: 840, height: 60, logical: false }],
  [
    "setPosition physical",
    (w) => w.setPosition(new PhysicalPosition(-4000, -4000)),
    "window.set_position",
    { x: -4000, y: -4000, logical: false },
  ],
  ["setPosition logical", (w) => w.setPosition(new LogicalPosition(12.5, 7)), "window.set_position", { x: 12.5, y: 7, logical: true }],
];

describe("window operations", () => {
  it.each(operations)("%s on the current window targets it as null", async (_name, call, fn, args) => {
    await call(api.getCurrentWindow());
    expect(fake.messages()).toEqual([{ kind: "shell", fn, target: null, args }]);
  });

  it.each(operations)("%s on another window names its label", async (_name, call, fn, args) => {
    await call(new api.Window("group-g1"));
    expect(fake.messages()).toEqual([{ kind: "shell", fn, target: "group-g1", args }]);
  });

  it("rejects with the shell's text", async () => {
    fake.on("window.set_focus", () => {
      throw "window.set_focus not allowed for window report";
    });
    await expect(new api.Window("x").setFocus()).rejects.toBe("window.set_focus not allowed for window report");
  });
});

describe("window queries", () => {
  it("returns physical sizes and positions that convert with the scale factor", async () => {
    fake.on("window.inner_size", () => ({ width: 2360, height: 1520 }));
    fake.on("window.outer_position", () => ({ x: -20, y: 40 }));
    const w = api.getCurrentWindow();
    const size = await w.innerSize();
    expect(size).toBeInstanceOf(PhysicalSize);
    expect(size.toLogical(2)).toEqual(new LogicalSize(1180, 760));
    expect((await w.outerPosition()).toLogical(2)).toEqual(new LogicalPosition(-10, 20));
  });

  it("finds windows by label and lists them all", async () => {
    fake.on("window.exists", (m) => m.args.label === "main");
    fake.on("window.get_all", () => ["main", "tab-drag-ghost"]);
    expect((await api.Window.getByLabel("main"))?.label).toBe("main");
    expect(await api.Window.getByLabel("panel-x")).toBeNull();
    expect((await api.Window.getAll()).map((w) => w.label)).toEqual(["main", "tab-drag-ghost"]);
    expect(fake.calls("window.exists").map((m) => m.args)).toEqual([{ label: "main" }, { label: "panel-x" }]);
  });

  it("reads the cursor position and the current monitor", async () => {
    fake.on("window.cursor_position", () => ({ x: 812, y: 90 }));
    fake.on("window.current_monitor", () => ({
      name: "XWAYLAND0",
      size: { width: 3840, height: 2160 },
      position: { x: 0, y: 0 },
      scaleFactor: 2,
    }));
    expect(await api.cursorPosition()).toEqual(new PhysicalPosition(812, 90));
    expect(await api.currentMonitor()).toEqual({
      name: "XWAYLAND0",
      size: new PhysicalSize(3840, 2160),
      position: new PhysicalPosition(0, 0),
      scaleFactor: 2,
    });
    fake.on("window.current_monitor", () => null);
    expect(await api.currentMonitor()).toBeNull();
  });

  it("has no current window outside the shell", () => {
    removeFakeIpc();
    expect(() => api.getCurrentWindow()).toThrow();
  });
});

describe("window events", () => {
  it("delivers resize, move and focus notifications converted, in order", async () => {
    const w = api.getCurrentWindow();
    const seen: unknown[] = [];
    await w.onResized((e) => seen.push(e.payload));
    await w.onMoved((e) => seen.push(e.payload));
    await w.onFocusChanged((e) => seen.push(e.payload));
    expect(fake.calls("event.listen").map((m) => m.args.event)).toEqual(["qm://resized", "qm://moved", "qm://focus"]);

    fake.fire("qm://resized", '{"width":1180,"height":760}');
    fake.fire("qm://resized", '{"width":1200,"height":780}');
    fake.fire("qm://moved", '{"x":5,"y":6}');
    fake.fire("qm://focus", '{"focused":false}');
    await vi.waitFor(() => expect(seen).toHaveLength(4));
    expect(seen).toEqual([new PhysicalSize(1180, 760), new PhysicalSize(1200, 780), new PhysicalPosition(5, 6), false]);
  });

  it("counts events that name a window only for that window", async () => {
    const mine = vi.fn();
    const other = vi.fn();
    await new api.Window("group-g1").listen("created", mine);
    await new api.Window("panel-x").once("qm://created", other);
    fake.fire("qm://created", '{"label":"group-g1"}');
    expect(mine).toHaveBeenCalledOnce();
    expect(other).not.toHaveBeenCalled();
    fake.fire("qm://created", '{"label":"panel-x"}');
    fake.fire("qm://created", '{"label":"panel-x"}');
    expect(other).toHaveBeenCalledOnce();
  });

  it("gives another window's handle none of this window's own notifications", async () => {
    const foreign = vi.fn();
    await new api.Window("group-g1").listen("resized", foreign);
    fake.fire("qm://resized", '{"width":1,"height":1}');
    expect(foreign).not.toHaveBeenCalled();
  });
});
