import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { installFakeIpc, removeFakeIpc, settle, type FakeIpc } from "../test/fakeIpc";
import * as events from "./event";

// Subscriptions belong to the bridge's hub: each test's fresh bridge starts with none.
let fake: FakeIpc;

beforeEach(() => {
  fake = installFakeIpc();
});
afterEach(removeFakeIpc);

describe("listen", () => {
  it("registers with native and hands every listener each event, in arrival order", async () => {
    const got: string[] = [];
    const n = (e: { payload: unknown }) => (e.payload as { n: number }).n;
    await events.listen("oms-sse", (e) => got.push(`A${n(e)}`));
    await events.listen("oms-sse", (e) => got.push(`B${n(e)}`));
    expect(fake.calls("event.listen").map((m) => m.args)).toEqual([{ event: "oms-sse" }, { event: "oms-sse" }]);

    for (const n of [1, 2, 3]) fake.fire("oms-sse", JSON.stringify({ n }));
    expect(got).toEqual(["A1", "B1", "A2", "B2", "A3", "B3"]);
  });

  it("passes the event name, the parsed payload with its key order, and the subscription id", async () => {
    const seen: unknown[] = [];
    await events.listen("engine-trading", (e) => seen.push(e));
    fake.fire("engine-trading", '{"type":"WS_STATUS","status":"open","a":1}');
    expect(seen).toEqual([{ event: "engine-trading", payload: { type: "WS_STATUS", status: "open", a: 1 }, id: 1 }]);
    expect(Object.keys((seen[0] as { payload: object }).payload)).toEqual(["type", "status", "a"]);
  });

  it("keeps events of other names away from a listener", async () => {
    const handler = vi.fn();
    await events.listen("pmex-market", handler);
    await events.listen("oms-sse", () => {});
    fake.fire("oms-sse", "{}");
    expect(handler).not.toHaveBeenCalled();
  });

  it("stops one listener on unlisten, tells native once, and leaves the others", async () => {
    const a = vi.fn();
    const b = vi.fn();
    const stopA = await events.listen("oms-sse", a);
    await events.listen("oms-sse", b);
    fake.fire("oms-sse", "1");
    stopA();
    stopA();
    fake.fire("oms-sse", "2");
    expect(a.mock.calls.map((c) => c[0].payload)).toEqual([1]);
    expect(b.mock.calls.map((c) => c[0].payload)).toEqual([1, 2]);
    expect(fake.calls("event.unlisten").map((m) => m.args)).toEqual([{ event: "oms-sse", id: 1 }]);
  });

  it("skips a listener removed by an earlier one during the same event", async () => {
    const late = vi.fn();
    let stopLate: () => void = () => {};
    await events.listen("x", () => stopLate());
    stopLate = await events.listen("x", late);
    fake.fire("x", "null");
    expect(late).not.toHaveBeenCalled();
  });

  it("still reaches the other listeners when one throws", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const after = vi.fn();
    await events.listen("x", () => {
      throw new Error("boom");
    });
    await events.listen("x", after);
    fake.fire("x", "7");
    expect(after).toHaveBeenCalledOnce();
    expect(error).toHaveBeenCalled();
  });

  it("hands over a payload that is not JSON as its text", async () => {
    const handler = vi.fn();
    await events.listen("x", handler);
    fake.fire("x", "not json");
    expect(handler.mock.calls[0][0].payload).toBe("not json");
  });

  it("rejects with the plain text when native refuses the subscription", async () => {
    fake.on("event.listen", () => {
      throw "event.listen not allowed for window report";
    });
    await expect(events.listen("x", () => {})).rejects.toBe("event.listen not allowed for window report");
  });

  it("keeps each bridge's listeners to that bridge", async () => {
    const first = vi.fn();
    await events.listen("x", first);
    const second = vi.fn();
    const next = installFakeIpc();
    await events.listen("x", second);
    next.fire("x", "1");
    expect(first).not.toHaveBeenCalled();
    expect(second.mock.calls.map((c) => c[0].payload)).toEqual([1]);
    expect(fake.fire("x", "2")).toBe(true);
    expect(first.mock.calls.map((c) => c[0].payload)).toEqual([2]);
  });

  it("rejects with a text outside the shell", async () => {
    removeFakeIpc();
    await expect(events.listen("x", () => {})).rejects.toBeTypeOf("string");
  });
});

describe("once", () => {
  it("delivers only the next event and then unsubscribes", async () => {
    const handler = vi.fn();
    await events.once("x", handler);
    fake.fire("x", "1");
    fake.fire("x", "2");
    expect(handler.mock.calls.map((c) => c[0].payload)).toEqual([1]);
    expect(fake.calls("event.unlisten")).toHaveLength(1);
    expect(fake.listening("x")).toBe(false);
  });
});

describe("emit", () => {
  it("sends the event to native, which hands it back to this window's listeners in order", async () => {
    const got: unknown[] = [];
    await events.listen("bridge-check", (e) => got.push(e.payload));
    await events.emit("bridge-check", { n: 1 });
    await events.emit("bridge-check", { n: 2 });
    await events.emit("bridge-check");
    await settle();
    expect(fake.calls("event.emit").map((m) => m.args)).toEqual([
      { event: "bridge-check", payload: { n: 1 } },
      { event: "bridge-check", payload: { n: 2 } },
      { event: "bridge-check", payload: null },
    ]);
    expect(got).toEqual([{ n: 1 }, { n: 2 }, null]);
  });

  it("emitTo names the target window", async () => {
    await events.emitTo("group-g1", "bridge-check", [1]);
    expect(fake.calls("event.emit_to").map((m) => [m.target, m.args])).toEqual([
      [null, { target: "group-g1", event: "bridge-check", payload: [1] }],
    ]);
  });
});
