import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { installFakeIpc, removeFakeIpc, settle, type FakeIpc } from "../test/fakeIpc";
import * as api from "./webviewWindow";
import * as windowApi from "./window";

let fake: FakeIpc;

beforeEach(() => {
  fake = installFakeIpc("main");
});
afterEach(() => {
  vi.useRealTimers();
  removeFakeIpc();
});

/** Makes `window.create` answer the way native does: null now, the outcome event later. */
function nativeCreate(outcome: (label: string) => [string, unknown]) {
  fake.on("window.create", (m) => {
    const [event, payload] = outcome(String(m.args.label));
    setTimeout(() => fake.fire(event, JSON.stringify(payload)), 0);
    return null;
  });
}

describe("new WebviewWindow", () => {
  it("subscribes to the outcome before it asks for the window", async () => {
    nativeCreate((label) => ["qm://created", { label }]);
    const win = new api.WebviewWindow("group-g1", { url: "quillmoor://localhost/?float=group&id=g1", width: 720 });
    await expect(win.whenCreated()).resolves.toBe(true);
    expect(fake.messages().map((m) => m.fn)).toEqual(["event.listen", "event.listen", "window.create", "event.unlisten", "event.unlisten"]);
    expect(fake.calls("event.listen").map((m) => m.args.event)).toEqual(["qm://created", "qm://error"]);
  });

  it("sends the options it was given, in a fixed order, the owner by its label", async () => {
    nativeCreate((label) => ["qm://created", { label }]);
    const win = new api.WebviewWindow("tab-drag-ghost", {
      shadow: false,
      visible: false,
      parent: new windowApi.Window("main"),
      skipTaskbar: true,
      alwaysOnTop: true,
      transparent: true,
      decorations: false,
      focus: false,
      resizable: false,
      minHeight: 28,
      minWidth: 96,
      height: 30,
      width: 120,
      title: "Tab",
      url: "quillmoor://localhost/?float=tab-ghost&title=Tab",
      x: undefined,
    });
    await win.whenCreated();
    expect(fake.sent.find((t) => t.includes('"window.create"'))).toBe(
      '{"kind":"shell","fn":"window.create","target":null,"args":{"label":"tab-drag-ghost",' +
        '"url":"quillmoor://localhost/?float=tab-ghost&title=Tab","title":"Tab","width":120,"height":30,' +
        '"minWidth":96,"minHeight":28,"resizable":false,"focus":false,"decorations":false,"transparent":true,' +
        '"alwaysOnTop":true,"skipTaskbar":true,"parent":"main","visible":false,"shadow":false}}',
    );
  });

  it("reports created to once('created'), also when it is asked after the fact", async () => {
    nativeCreate((label) => ["qm://created", { label }]);
    const win = new api.WebviewWindow("panel-x", {});
    const early = vi.fn();
    const onError = vi.fn();
    await win.once("created", early);
    await win.once("qm://error", onError);
    await win.whenCreated();
    await settle();
    const late = vi.fn();
    await win.once("qm://created", late);
    await settle();
    expect(early).toHaveBeenCalledOnce();
    expect(early.mock.calls[0][0].payload).toEqual({ label: "panel-x" });
    expect(late).toHaveBeenCalledOnce();
    expect(onError).not.toHaveBeenCalled();
  });

  it("ignores the outcome of another window", async () => {
    vi.useFakeTimers();
    fake.on("window.create", () => {
      setTimeout(() => fake.fire("qm://created", '{"label":"group-other"}'), 0);
      return null;
    });
    const win = new api.WebviewWindow("group-g1", {});
    const done = win.whenCreated(2500);
    await vi.advanceTimersByTimeAsync(2600);
    await expect(done).resolves.toBe(false);
  });

  it("reports the shell's error event with its text", async () => {
    nativeCreate((label) => ["qm://error", { label, error: "a window with label `panel-x` already exists" }]);
    const win = new api.WebviewWindow("panel-x", {});
    const onError = vi.fn();
    await win.once("error", onError);
    await expect(win.whenCreated()).rejects.toBe("a window with label `panel-x` already exists");
    await settle();
    expect(onError.mock.calls[0][0].payload).toEqual({
      label: "panel-x",
      error: "a window with label `panel-x` already exists",
    });
  });

  it("turns a refused request into an error outcome", async () => {
    fake.on("window.create", () => {
      throw "window.create not allowed for window report";
    });
    const win = new api.WebviewWindow("panel-x", {});
    await expect(win.whenCreated()).rejects.toBe("window.create not allowed for window report");
    expect(fake.listening("qm://created")).toBe(false);
    expect(fake.listening("qm://error")).toBe(false);
  });

  it("fails with a text outside the shell", async () => {
    removeFakeIpc();
    const win = new api.WebviewWindow("panel-x", {});
    await expect(win.whenCreated()).rejects.toBeTypeOf("string");
  });
});

describe("existing windows", () => {
  it("getCurrentWebviewWindow and getByLabel create nothing", async () => {
    fake.on("window.exists", (m) => m.args.label === "group-g1");
    expect(api.getCurrentWebviewWindow().label).toBe("main");
    const found = await api.WebviewWindow.getByLabel("group-g1");
    expect(found).toBeInstanceOf(api.WebviewWindow);
    expect(await api.WebviewWindow.getByLabel("nope")).toBeNull();
    await expect(found!.whenCreated()).resolves.toBe(true);
    expect(fake.calls("window.create")).toEqual([]);
  });
});
