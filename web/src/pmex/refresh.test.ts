import { describe, expect, it } from "vitest";

import { createLatestGate, mapLimited } from "./refresh";

describe("latest answer wins", () => {
  it("an older answer arriving after a newer one is dropped", () => {
    const gate = createLatestGate();
    const shown: string[] = [];
    const older = gate.begin("positions");
    const newer = gate.begin("positions");
    expect(newer(() => shown.push("newer"))).toBe(true);
    expect(older(() => shown.push("older"))).toBe(false);
    expect(shown).toEqual(["newer"]);
  });

  it("lists are independent", () => {
    const gate = createLatestGate();
    const positions = gate.begin("positions");
    const orders = gate.begin("orders");
    expect(orders(() => {})).toBe(true);
    expect(positions(() => {})).toBe(true);
  });

  it("a poll made before a close does not bring the closed position back", () => {
    const gate = createLatestGate();
    let rows = ["p1"];
    const poll = gate.begin("positions");
    gate.invalidate("positions"); // the close went through
    expect(poll(() => (rows = ["p1"]))).toBe(false);
    const after = gate.begin("positions");
    expect(after(() => (rows = []))).toBe(true);
    expect(rows).toEqual([]);
  });
});

it("mapLimited keeps at most the limit in flight and reports every outcome in order", async () => {
  let inFlight = 0;
  let peak = 0;
  const out = await mapLimited([1, 2, 3, 4, 5, 6, 7], 3, async (n) => {
    inFlight++;
    peak = Math.max(peak, inFlight);
    await new Promise((r) => setTimeout(r, 5));
    inFlight--;
    if (n === 4) throw new Error("no tick");
    return n * 10;
  });
  expect(peak).toBe(3);
  expect(out.map((r) => (r.status === "fulfilled" ? r.value : "failed"))).toEqual([10, 20, 30, "failed", 50, 60, 70]);
});
