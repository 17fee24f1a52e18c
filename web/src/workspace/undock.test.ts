import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { installFakeIpc, removeFakeIpc, settle, type FakeIpc, type Message } from "../test/fakeIpc";

import * as u from "./undocked";

let fake: FakeIpc;
let open: Set<string>;

function shell(createAnswer: "created" | "error" | "silent" = "created") {
  fake = installFakeIpc("main");
  open = new Set(["main"]);
  fake.on("window.exists", (m: Message) => open.has(String(m.args.label)));
  fake.on("window.create", (m: Message) => {
    const label = String(m.args.label);
    if (createAnswer === "created") {
      open.add(label);
      setTimeout(() => fake.fire("qm://created", JSON.stringify({ label })), 0);
    } else if (createAnswer === "error") {
      setTimeout(() => fake.fire("qm://error", JSON.stringify({ label, error: "no display" })), 0);
    }
    return null;
  });
}

const record = (label: string) => JSON.parse(localStorage.getItem(`quillmoor.float.${label}`) ?? "null");
const undocked = () => JSON.parse(localStorage.getItem("quillmoor.undockedPanels") ?? "[]");
const snapshot = { serverUrl: "http://127.0.0.1:1", demoMode: true, user: { username: "alice" }, selectedSymbol: "not carried" };

beforeEach(() => {
  localStorage.clear();
});
afterEach(() => {
  removeFakeIpc();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("undockPanel", () => {
  it("opens a group window owned by main from this page's address", async () => {
    shell();
    const result = await u.undockPanel({
      panelId: "trade-log",
      title: "Trade Log",
      component: "tradeLog",
      payload: snapshot,
      width: 600,
      height: 400,
    });
    expect(result).toMatchObject({ mode: "os", attached: false });
    const gid = (result as { groupId: string }).groupId;
    const [create] = fake.calls("window.create");
    expect(create!.args).toMatchObject({
      label: `group-${gid}`,
      url: `${location.protocol}//${location.host}${location.pathname}?float=group&id=${gid}`,
      title: "Trade Log",
      width: 600,
      height: 400,
      minWidth: 360,
      minHeight: 280,
      decorations: false,
      skipTaskbar: true,
      parent: "main",
      focus: true,
      center: true,
    });
    expect(record(`group-${gid}`)).toMatchObject({
      kind: "group",
      groupId: gid,
      title: "Trade Log",
      panels: [{ id: "trade-log", title: "Trade Log", component: "tradeLog" }],
      activePanelId: "trade-log",
      serverUrl: "http://127.0.0.1:1",
      demoMode: true,
    });
    expect(record(`group-${gid}`).selectedSymbol).toBeUndefined();
    expect(undocked()).toEqual(["trade-log"]);
    expect(localStorage.getItem("quillmoor.activeFloatGroup")).toBe(gid);
  });

  it('a second panel joins the active group: "2 panels", an attach signal, focus and title', async () => {
    shell();
    const first = (await u.undockPanel({ panelId: "trade-log", title: "Trade Log" })) as { groupId: string };
    const heard: unknown[] = [];
    const off = u.onFloatGroupAttach(first.groupId, (p) => heard.push(p));
    const second = await u.undockPanel({ panelId: "activity-log", title: "Activity Log", component: "activityLog" });
    off();
    expect(second).toEqual({ mode: "os", groupId: first.groupId, attached: true, label: `group-${first.groupId}` });
    expect(fake.calls("window.create")).toHaveLength(1);
    expect(record(`group-${first.groupId}`)).toMatchObject({ title: "2 panels", activePanelId: "activity-log" });
    expect(record(`group-${first.groupId}`).panels.map((p: { id: string }) => p.id)).toEqual(["trade-log", "activity-log"]);
    expect(heard).toEqual([{ id: "activity-log", title: "Activity Log", component: "activityLog" }]);
    expect(fake.calls("window.set_title").map((m) => m.args.title)).toEqual(["2 panels"]);
    expect(fake.calls("window.set_focus")).toHaveLength(1);
  });

  it("with Shift, or when the active group's window is gone, opens a new window", async () => {
    shell();
    const a = (await u.undockPanel({ panelId: "trade-log" })) as { groupId: string };
    const b = (await u.undockPanel({ panelId: "activity-log", forceNew: true })) as { groupId: string };
    expect(b.groupId).not.toBe(a.groupId);
    open.delete(`group-${b.groupId}`);
    const c = (await u.undockPanel({ panelId: "message-window" })) as { groupId: string; attached: boolean };
    expect(c.attached).toBe(false);
    expect(fake.calls("window.create")).toHaveLength(3);
  });

  it("a create error gives mode error and leaves nothing behind", async () => {
    shell("error");
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const result = await u.undockPanel({ panelId: "trade-log" });
    expect(result).toEqual({ mode: "error", error: "no display" });
    expect(undocked()).toEqual([]);
    expect(Object.keys(localStorage).filter((k) => k.startsWith("quillmoor.float."))).toEqual([]);
  });

  it("no word within 2,500 ms counts as created", async () => {
    shell("silent");
    vi.useFakeTimers();
    const pending = u.undockPanel({ panelId: "trade-log" });
    await vi.advanceTimersByTimeAsync(2499);
    let done = false;
    void pending.then(() => (done = true));
    await vi.advanceTimersByTimeAsync(0);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(2);
    expect(await pending).toMatchObject({ mode: "os", attached: false });
  });

  it("outside the shell the panel stays in the page", async () => {
    expect(await u.undockPanel({ panelId: "trade-log" })).toEqual({ mode: "in-app" });
    expect(undocked()).toEqual([]);
    expect(Object.keys(localStorage).filter((k) => k.startsWith("quillmoor.float."))).toEqual([]);
  });
});

describe("openOrderWindow", () => {
  it("opens its own window at the kind's size, else falls back to the page", async () => {
    shell();
    const events: string[] = [];
    for (const name of [u.FLOAT_OS_OPENED_EVENT, u.FLOAT_OPEN_EVENT]) window.addEventListener(name, () => events.push(name));
    expect(await u.openOrderWindow({ label: "bunch-order", payload: { orderActionModal: { type: "bunch" } } })).toEqual({ mode: "os" });
    expect(fake.calls("window.create")[0]!.args).toMatchObject({ label: "bunch-order", width: 700, height: 620, title: "Bunch Order" });
    expect(record("bunch-order")).toMatchObject({ orderActionModal: { type: "bunch" } });

    // Already open: focused and retitled, the record rewritten.
    expect(await u.openOrderWindow({ label: "bunch-order", title: "Bunch — 2", payload: { n: 2 } })).toEqual({ mode: "os" });
    expect(fake.calls("window.create")).toHaveLength(1);
    expect(fake.calls("window.set_title").map((m) => m.args.title)).toEqual(["Bunch — 2"]);
    expect(record("bunch-order")).toMatchObject({ n: 2 });
    expect(events).toEqual([u.FLOAT_OS_OPENED_EVENT, u.FLOAT_OS_OPENED_EVENT]);
  });

  it("a window that cannot be created falls back in-app", async () => {
    shell("error");
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const opened: unknown[] = [];
    window.addEventListener(u.FLOAT_OPEN_EVENT, (e) => opened.push((e as CustomEvent).detail));
    expect(await u.openOrderWindow({ label: "order-ticket", payload: { orderTicket: { side: "BUY" } } })).toEqual({ mode: "in-app" });
    expect(opened).toEqual([{ label: "order-ticket", title: "Order Ticket", payload: { orderTicket: { side: "BUY" } } }]);
  });
});

describe("closing and docking", () => {
  it("closing a group window forgets its panels and the active group", async () => {
    shell();
    const a = (await u.undockPanel({ panelId: "trade-log" })) as { groupId: string; label: string };
    await u.undockPanel({ panelId: "activity-log" });
    u.closeFloatWindow(a.label);
    await settle();
    expect(undocked()).toEqual([]);
    expect(localStorage.getItem("quillmoor.panelFloatGroups")).toBe("{}");
    expect(localStorage.getItem("quillmoor.activeFloatGroup")).toBeNull();
    expect(record(a.label)).toBeNull();
    expect(fake.calls("window.close").map((m) => m.target)).toEqual([a.label]);
  });

  it("two dock requests for the same panel both arrive", async () => {
    const heard: string[] = [];
    const off = u.onPanelDockRequest((r) => heard.push(r.panelId));
    vi.spyOn(Date, "now").mockReturnValue(1000);
    u.requestPanelDock("trade-log");
    u.requestPanelDock("trade-log");
    off();
    expect(heard).toEqual(["trade-log", "trade-log"]);
  });
});
