import { describe, expect, it } from "vitest";

import { appendTick, createSerialQueue, readStreamMessage, restartDelayMs, streamSymbols } from "./live";

describe("stream symbols", () => {
  it("trims, drops blanks and repeats, keeps order", () => {
    expect(streamSymbols([" A ", "A", "", "B", "  ", 7])).toEqual({ symbols: ["A", "B"], capped: false });
  });
  it("caps at 200 counted after de-duplication", () => {
    const names = Array.from({ length: 250 }, (_, i) => `S${i}`);
    const out = streamSymbols(names);
    expect(out.symbols).toHaveLength(200);
    expect(out.capped).toBe(true);
    expect(streamSymbols([...names.slice(0, 200), ...names.slice(0, 200)]).capped).toBe(false);
  });
});

it("restart back-off: 1, 2, 4, 8, then 15 seconds", () => {
  expect([1, 2, 3, 4, 5, 6, 20].map(restartDelayMs)).toEqual([1000, 2000, 4000, 8000, 15000, 15000, 15000]);
});

describe("stream messages", () => {
  it.each([
    [{ type: "tick", symbol: "A", bid: 1 }, "tick"],
    [{ type: "tick", symbol: "" }, "ignored"],
    [{ symbol: "A", bid: 1 }, "ignored"],
    [{ type: "raw", value: "x" }, "ignored"],
    [[1], "ignored"],
    [null, "ignored"],
  ])("%j is %s", (payload, kind) => {
    expect(readStreamMessage(payload).kind).toBe(kind);
  });
  it("a status without a status text is closed; its error is kept", () => {
    expect(readStreamMessage({ type: "WS_STATUS" })).toEqual({ kind: "status", status: "closed", error: null });
    expect(readStreamMessage({ type: "WS_STATUS", status: "error", error: "e" })).toEqual({ kind: "status", status: "error", error: "e" });
  });
});

it("serial queue runs in call order even when an earlier task is slower or fails", async () => {
  const run = createSerialQueue();
  const log: string[] = [];
  const slow = run(async () => {
    await new Promise((r) => setTimeout(r, 20));
    log.push("start");
    throw new Error("x");
  });
  const fast = run(async () => {
    log.push("stop");
  });
  await expect(slow).rejects.toThrow("x");
  await fast;
  expect(log).toEqual(["start", "stop"]);
});

describe("tick append rule", () => {
  const q = (bid: unknown, extra = {}) => ({ symbol: "A", bid, ask: 2, ...extra });
  it("appends only a new, priced quote of this symbol, stamped when it has no time", () => {
    const first = q(1);
    const one = appendTick([], undefined, first, 42);
    expect(one).toEqual([{ ...first, time_msc: 42 }]);
    expect(appendTick(one, first, first, 43)).toBe(one);
    expect(appendTick(one, first, undefined, 43)).toBe(one);
    expect(appendTick(one, first, { symbol: "A", bid: "x", ask: null }, 43)).toBe(one);
    expect(appendTick(one, first, q(1.1, { time_msc: 7 }), 43).at(-1)).toMatchObject({ bid: 1.1, time_msc: 7 });
  });
  it("keeps the last 300", () => {
    let ticks: Record<string, unknown>[] = Array.from({ length: 300 }, (_, i) => ({ n: i }));
    ticks = appendTick(ticks, undefined, q(5), 1);
    expect(ticks).toHaveLength(300);
    expect(ticks[0]).toEqual({ n: 1 });
    expect(ticks.at(-1)).toMatchObject({ bid: 5 });
  });
});
