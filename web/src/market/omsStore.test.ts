import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { OmsRequestResult, Services } from "../services";
import { testServices } from "../test/services";
import { installFakeIpc, removeFakeIpc, settle, type FakeIpc } from "../test/fakeIpc";
import { buildBoardRows, filterBoardRows, searchScrips, type BoardRow } from "./board";
import { mergeMarketTick, normalizeMarketTick, type TickMap } from "./marketTick";
import { OMS_FLUSH_MS, OMS_REFRESH_MS, OmsMarketRun } from "./omsMarketStream";
import { MarketTickStore } from "./tickStore";
import { createQuoteStore, type QuoteStore } from "./quoteStore";
import { feedStatusLabel } from "./status";

describe("normalizeMarketTick", () => {
  it.each<[string, unknown, Record<string, unknown> | null]>([
    [
      "FEED data with other spellings",
      { Symbol: "ogdc", ltp: "88.3", Volume: 1200 },
      { symbol: "OGDC", lastPrice: 88.3, totalVolume: 1200, marketCode: "REG" },
    ],
    ["empty alias skipped", { symbol: "A", last: "", close: 88.1 }, { symbol: "A", lastPrice: 88.1, close: 88.1 }],
    ["non-numeric alias skipped", { symbol: "A", lastPrice: "n/a", last: "12.5" }, { symbol: "A", lastPrice: 12.5 }],
    ["null alias skipped", { symbol: "A", bid: null, buyPrice: 9 }, { symbol: "A", bidPrice: 9 }],
    ["first alias wins", { symbol: "A", changePercent: 1, "%Change": 2 }, { symbol: "A", changePercent: 1 }],
    [
      "all spellings of the sides",
      { symbol: "A", Buy: 1, buyVol: 2, Sell: 3, sellVol: 4, High: 5, Low: 6, Open: 7, Close: 8, avg: 9 },
      { bidPrice: 1, bidVolume: 2, askPrice: 3, askVolume: 4, high: 5, low: 6, open: 7, close: 8, average: 9 },
    ],
    [
      "texts converted, symbol not trimmed",
      { symbol: " x", name: 12, sector: "Oil", status: "OPN", market: "FUT" },
      { symbol: " X", companyName: "12", sector: "Oil", state: "OPN", marketCode: "FUT" },
    ],
    [
      "data overlays the object",
      { symbol: "A", lastPrice: 1, data: { lastPrice: 2, sector: "Banks" } },
      { symbol: "A", lastPrice: 2, sector: "Banks" },
    ],
    ["flags copied only when a list", { symbol: "A", flags: ["x"] }, { flags: ["x"] }],
    ["no symbol", { lastPrice: 1 }, null],
    ["empty symbol", { symbol: "" }, null],
    ["not an object", "OGDC", null],
  ])("%s", (_name, source, expected) => {
    const tick = normalizeMarketTick(source, "REG");
    if (expected === null) expect(tick).toBeNull();
    else expect(tick).toMatchObject(expected);
  });

  it("carries no field the source lacks", () => {
    expect(normalizeMarketTick({ symbol: "A", flags: "x", volume: "many" }, "FUT")).toEqual({ symbol: "A", marketCode: "FUT" });
  });

  it("mergeMarketTick overlays the old entry", () => {
    const map: TickMap = new Map();
    expect(mergeMarketTick(map, { symbol: "A", lastPrice: 1, sector: "S" }, "REG")).toBe(true);
    expect(mergeMarketTick(map, { symbol: "A", lastPrice: 2 }, "REG")).toBe(true);
    expect(mergeMarketTick(map, { nothing: 1 }, "REG")).toBe(false);
    expect(map.get("A")).toMatchObject({ lastPrice: 2, sector: "S" });
  });
});

describe("board rows", () => {
  const snapshot = {
    symbols: [
      { symbol: "hbl", name: "Habib Bank", sector: "Banks", isTradeable: true },
      { symbol: "OGDC", companyName: "Oil & Gas Dev", sector: "Oil", marketCode: "FUT" },
      { symbol: "SUSP", isTradeable: false },
      { symbol: "" },
    ],
    ticks: [{ symbol: "HBL", last: 98.4, state: "OPN" }],
    topMovers: [{ symbol: "NEW", changePercent: 3 }],
  };

  it("lays ticks, movers and the live map over the symbols, sorted", () => {
    const live: TickMap = new Map([["HBL", { symbol: "HBL", lastPrice: 99 }]]);
    const rows = buildBoardRows(snapshot, live, "REG");
    expect(rows.map((r) => r.symbol)).toEqual(["HBL", "NEW", "OGDC", "SUSP"]);
    expect(rows[0]).toMatchObject({
      companyName: "Habib Bank",
      sector: "Banks",
      marketCode: "REG",
      lastPrice: 99,
      state: "OPN",
      bidPrice: 0,
    });
    expect(rows[1]).toEqual({ symbol: "NEW", marketCode: "REG", changePercent: 3 });
    expect(rows[2]).toMatchObject({ marketCode: "FUT", state: "" });
    expect(rows[3]).toMatchObject({ state: "HALT", lastPrice: 0, companyName: "" });
  });

  it("reads missing lists as empty", () => {
    expect(buildBoardRows(null, null, "REG")).toEqual([]);
    expect(buildBoardRows({ symbols: "x" }, new Map(), "REG")).toEqual([]);
  });

  const rows: BoardRow[] = [
    { symbol: "HBL", companyName: "Habib Bank", sector: "Banks", marketCode: "REG", state: "opn" },
    { symbol: "OGDC", companyName: "Oil & Gas", sector: "Energy", marketCode: "FUT", state: "CLS" },
    { symbol: "PSO", marketCode: "REG", state: "" },
    { symbol: "X", marketCode: "ODL", state: "SUS" },
  ];

  it.each([
    [{ query: "bank" }, ["HBL"]],
    [{ query: "ENER" }, ["OGDC"]],
    [{ query: " hbl" }, []],
    [{ segment: "FUT" }, ["OGDC"]],
    [{ state: "OPEN" }, ["HBL"]],
    [{ state: "CLOSED" }, ["OGDC"]],
    [{ state: "SUSPENDED" }, ["X"]],
    [{ state: "ALL", segment: "ALL", query: "" }, ["HBL", "OGDC", "PSO", "X"]],
  ])("filterBoardRows %j", (filter, expected) => {
    expect(filterBoardRows(rows, filter).map((r) => r.symbol)).toEqual(expected);
  });

  it.each([
    [{ query: "  bank ", searchBy: "company" }, ["HBL"]],
    [{ query: "fut", searchBy: "market" }, ["OGDC"]],
    [{ query: "o" }, ["OGDC", "PSO"]],
    [{ query: "   " }, ["HBL", "OGDC", "PSO", "X"]],
  ])("searchScrips %j", (search, expected) => {
    expect(searchScrips(rows, search).map((r) => r.symbol)).toEqual(expected);
  });
});

describe("feedStatusLabel", () => {
  it.each([
    ["live", "Live"],
    ["connecting", "Connecting"],
    ["stale", "Stale"],
    ["error", "Error"],
    ["closed", "Reconnecting"],
    ["idle", "Idle"],
    ["paused", "paused"],
    ["constructor", "constructor"],
  ])("%s → %s", (status, label) => expect(feedStatusLabel(status)).toBe(label));
});

describe("OmsMarketRun", () => {
  let fake: FakeIpc;
  let store: QuoteStore;
  let flushes: string[];
  let marketAnswers: ((value: unknown) => void)[];

  let services: Services;
  let last: OmsMarketRun | null;
  const newRun = () => {
    const run = new OmsMarketRun(store, { serverUrl: "http://127.0.0.1:3001", marketCode: "REG", services });
    last = run;
    return run;
  };
  const sse = (payload: unknown) => fake.fire("oms-sse", JSON.stringify(payload));
  const sseCalls = () =>
    fake
      .messages()
      .filter((m) => m.cmd === "oms_sse_start" || m.cmd === "oms_sse_stop")
      .map((m) => m.cmd);

  beforeEach(() => {
    vi.useFakeTimers();
    fake = installFakeIpc();
    services = testServices("oms");
    store = createQuoteStore();
    // What a view hears at each flush of the window's store: the newest run's status.
    store.subscribe(() => flushes.push(String(last?.status)));
    last = null;
    flushes = [];
    marketAnswers = [];
    fake.on("oms_sse_start", () => null);
    fake.on("oms_sse_stop", () => null);
  });
  afterEach(() => {
    store.dispose();
    vi.useRealTimers();
    removeFakeIpc();
  });

  /** Holds every oms_request answer until the test releases it. */
  function holdMarketAnswers() {
    const post = fake.ipc.post.bind(fake.ipc);
    (fake.ipc as { post: (text: string) => Promise<string> }).post = async (text: string) => {
      if (JSON.parse(text).cmd !== "oms_request") return post(text);
      const value = await new Promise((resolve) => marketAnswers.push(resolve));
      return JSON.stringify(value);
    };
  }

  async function started() {
    const run = newRun();
    run.start();
    await vi.advanceTimersByTimeAsync(0);
    return run;
  }

  it("moves its status by the stream's messages", async () => {
    const run = await started();
    expect(sseCalls()).toEqual(["oms_sse_start"]);
    expect(fake.calls("oms_sse_start")[0].args).toEqual({ serverUrl: "http://127.0.0.1:3001", symbols: "*" });
    const steps: [unknown, string][] = [
      [{ type: "HEARTBEAT" }, "live"],
      [{ type: "RELAY_STATUS", state: "Feed STALE" }, "stale"],
      [{ type: "RELAY_STATUS", data: { status: "relay unavailable" } }, "error"],
      [{ type: "HEARTBEAT" }, "error"],
      [{ type: "RELAY_STATUS", status: "whatever" }, "live"],
      [{ type: "SSE_STATUS", status: "closed" }, "closed"],
      [{ type: "SSE_RAW", data: "x" }, "closed"],
      [{ type: "SSE_STATUS" }, "idle"],
      [{ symbol: "HBL", bid: 98.45 }, "live"],
    ];
    for (const [payload, status] of steps) {
      sse(payload);
      expect(run.status).toBe(status);
    }
    expect(store.quotes.get("HBL")).toMatchObject({ bidPrice: 98.45 });
    run.stop();
  });

  it("merges FEED data and renders once per flush however many ticks arrive", async () => {
    const run = await started();
    vi.advanceTimersByTime(OMS_FLUSH_MS);
    flushes.length = 0;
    for (let i = 0; i < 3000; i++) sse({ type: "FEED", data: { Symbol: `s${i % 500}`, ltp: String(10 + i), Volume: i } });
    expect(flushes).toEqual([]);
    vi.advanceTimersByTime(OMS_FLUSH_MS);
    expect(flushes).toEqual(["live"]);
    expect(store.quotes.size).toBe(500);
    expect(store.quotes.get("S499")).toMatchObject({ lastPrice: 3009, totalVolume: 2999 });
    vi.advanceTimersByTime(OMS_FLUSH_MS * 4);
    expect(flushes).toHaveLength(1);
    run.stop();
  });

  it("a REST answer never steps back a price a newer stream tick set while it was in flight", async () => {
    holdMarketAnswers();
    const run = await started();
    sse({ type: "SSE_STATUS", status: "closed" });
    sse({ symbol: "HBL", lastPrice: 100 });
    vi.advanceTimersByTime(OMS_REFRESH_MS);
    await vi.advanceTimersByTimeAsync(0);
    expect(marketAnswers).toHaveLength(1);
    // While the request is out, the stream moves HBL on.
    sse({ symbol: "HBL", lastPrice: 101 });
    marketAnswers[0]({
      ok: true,
      status: 200,
      authError: null,
      body: {
        ticks: [
          { symbol: "HBL", lastPrice: 99, companyName: "Habib" },
          { symbol: "PSO", lastPrice: 300 },
        ],
      },
    });
    await vi.advanceTimersByTimeAsync(0);
    expect(store.quotes.get("HBL")).toMatchObject({ lastPrice: 101, companyName: "Habib" });
    expect(store.quotes.get("PSO")).toMatchObject({ lastPrice: 300 });
    expect(run.status).toBe("live");
    // The next answer is newer than every tick: it does overwrite.
    vi.advanceTimersByTime(OMS_REFRESH_MS);
    await vi.advanceTimersByTimeAsync(0);
    marketAnswers[1]({ ok: true, status: 200, authError: null, body: { ticks: [{ symbol: "HBL", lastPrice: 102 }] } });
    await vi.advanceTimersByTimeAsync(0);
    expect(store.quotes.get("HBL")?.lastPrice).toBe(102);
    run.stop();
  });

  it("an older REST answer arriving after a newer one does not undo it", () => {
    const store2 = new MarketTickStore();
    const older = store2.nextStamp();
    const newer = store2.nextStamp();
    store2.mergeAsOf({ symbol: "A", lastPrice: 2 }, "REG", newer);
    store2.mergeAsOf({ symbol: "A", lastPrice: 1, sector: "S" }, "REG", older);
    expect(store2.ticks.get("A")).toMatchObject({ lastPrice: 2, sector: "S" });
  });

  it("a failed or empty refresh changes nothing; error and closed turn live only with ticks", async () => {
    let answer: OmsRequestResult = { ok: false, status: 500, body: { message: "down" }, authError: null };
    fake.on("oms_request", () => answer);
    const run = await started();
    sse({ type: "SSE_STATUS", status: "error", error: "x" });
    await vi.advanceTimersByTimeAsync(OMS_REFRESH_MS);
    expect(run.status).toBe("error");
    answer = { ok: true, status: 200, body: { ticks: [] }, authError: null };
    await vi.advanceTimersByTimeAsync(OMS_REFRESH_MS);
    expect(run.status).toBe("error");
    answer = { ok: true, status: 200, body: { topMovers: [{ symbol: "X", last: 1 }] }, authError: null };
    await vi.advanceTimersByTimeAsync(OMS_REFRESH_MS);
    expect(run.status).toBe("live");
    sse({ type: "RELAY_STATUS", state: "stale" });
    await vi.advanceTimersByTimeAsync(OMS_REFRESH_MS);
    expect(run.status).toBe("stale");
    run.stop();
  });

  it("a failed start shows error and the refresh still runs", async () => {
    fake.on("oms_sse_start", () => {
      throw "Not signed in — cannot open SSE stream.";
    });
    fake.on("oms_request", () => ({ ok: true, status: 200, body: { ticks: [{ symbol: "A", last: 1 }] }, authError: null }));
    const run = await started();
    expect(run.status).toBe("error");
    await vi.advanceTimersByTimeAsync(OMS_REFRESH_MS);
    expect(run.status).toBe("live");
    run.stop();
  });

  it("a view that follows another stops the old stream before it starts its own, in that order", async () => {
    const first = await started();
    const second = newRun();
    first.stop();
    second.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(sseCalls()).toEqual(["oms_sse_start", "oms_sse_stop", "oms_sse_start"]);
    second.stop();
    expect(sseCalls().at(-1)).toBe("oms_sse_stop");
  });

  it("two views of one window share one stream, stopped when the last one ends", async () => {
    const a = await started();
    const b = await started();
    expect(sseCalls()).toEqual(["oms_sse_start"]);
    b.stop();
    await vi.advanceTimersByTimeAsync(0);
    expect(sseCalls()).toEqual(["oms_sse_start"]);
    a.stop();
    await vi.advanceTimersByTimeAsync(0);
    expect(sseCalls()).toEqual(["oms_sse_start", "oms_sse_stop"]);
  });

  it("a view torn down before its start ran starts nothing and unsubscribes", async () => {
    const run = newRun();
    run.start();
    run.stop();
    await vi.advanceTimersByTimeAsync(0);
    expect(sseCalls()).toEqual([]);
    expect(fake.listening("oms-sse")).toBe(false);
  });

  it("ignores messages after its teardown", async () => {
    const run = await started();
    run.stop();
    sse({ symbol: "A", last: 1 });
    expect(store.quotes.size).toBe(0);
  });

  it("in design mode sends nothing and moves at most four rows by at most 0.15 %", async () => {
    services = testServices("design");
    const before = new Map<string, number>();
    for (let i = 0; i < 10; i++) {
      store.put({ symbol: `S${i}`, lastPrice: 100 + i, bidPrice: 99 + i, askPrice: 101 + i }, "REG");
      before.set(`S${i}`, 100 + i);
    }
    const run = newRun();
    expect(run.status).toBe("live");
    run.start();
    await vi.advanceTimersByTimeAsync(900);
    expect(fake.messages().filter((m) => m.kind === "command")).toEqual([]);
    // The same row may be picked more than once in a move, so the bound holds per pick:
    // four picks of at most 0.15 % each, however they fall on the rows.
    let moved = 0;
    let travel = 0;
    for (const [symbol, last] of before) {
      const now = store.quotes.get(symbol)!.lastPrice!;
      if (now !== last) moved++;
      travel += Math.abs(Math.log(now / last));
    }
    expect(moved).toBeLessThanOrEqual(4);
    expect(travel).toBeLessThanOrEqual(4 * Math.log(1.0015) + 1e-6);
    run.stop();
  });
});

// Lets the fake IPC's zero-delay work run under fake timers too.
void settle;
