import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { feedReconnectDelay } from "./backoff";
import { mergeFeedUpdate, normalizeFeedMessage, ticksToPrice, type FeedUpdate } from "./feedMessages";
import { DEFAULT_FEED_URL, FEED_URL_KEY, resolveFeedUrl } from "./feedUrl";
import { FEED_FLUSH_MS, MarketFeedRun, type FeedState } from "./marketFeed";
import type { MarketTick, TickMap } from "./marketTick";
import { createQuoteStore, type QuoteStore } from "./quoteStore";
import { fakeSockets } from "./fakeSocket";

describe("resolveFeedUrl", () => {
  afterEach(() => localStorage.clear());

  it.each([
    [
      "stored wss URL with blanks, letter case kept",
      "  WSS://Feed.Example:9443/ws/feed  ",
      "http://10.1.1.1:3000",
      "WSS://Feed.Example:9443/ws/feed",
    ],
    ["stored http URL ignored", "http://10.0.0.5:8080/ws/feed", "http://10.1.1.1:3000", DEFAULT_FEED_URL],
    ["stored blank ignored", "   ", "https://oms.local:8080/", "wss://oms.local:8080/ws/feed"],
    ["https on 8080 with trailing slash", null, "https://oms.local:8080/", "wss://oms.local:8080/ws/feed"],
    ["http on 3000, other host", null, "http://oms.local:3000", DEFAULT_FEED_URL],
    ["http without port (80), other host", null, "http://oms.local", DEFAULT_FEED_URL],
    ["http on default engine host, any port", null, "http://127.0.0.1:3001", "ws://127.0.0.1:3001/ws/feed"],
    ["default engine host, no port", null, "HTTP://127.0.0.1/", "ws://127.0.0.1/ws/feed"],
    ["explicit port 8080 over http", null, "http://gw.local:8080", "ws://gw.local:8080/ws/feed"],
    ["https on 443 is not 8080", null, "https://oms.local", DEFAULT_FEED_URL],
    ["not a URL", null, "http://", DEFAULT_FEED_URL],
    ["no scheme", null, "oms.local:8080", DEFAULT_FEED_URL],
    ["empty", null, "", DEFAULT_FEED_URL],
  ])("%s", (_name, stored, server, expected) => {
    if (stored !== null) localStorage.setItem(FEED_URL_KEY, stored);
    expect(resolveFeedUrl(server)).toBe(expected);
  });

  it("defaults to port 8080 on the loopback address", () => {
    expect(DEFAULT_FEED_URL).toBe("ws://127.0.0.1:8080/ws/feed");
  });
});

describe("ticksToPrice", () => {
  it.each([
    [885000, 88.5],
    ["885500", 88.55],
    [0, 0],
    [null, undefined],
    [undefined, undefined],
    ["", undefined],
    ["  ", undefined],
    ["abc", undefined],
    [Number.NaN, undefined],
    [Number.POSITIVE_INFINITY, undefined],
    [true, undefined],
    [[5], undefined],
  ])("%j gives %j", (value, expected) => {
    expect(ticksToPrice(value)).toBe(expected);
  });
});

describe("normalizeFeedMessage", () => {
  it.each<[string, unknown, Partial<FeedUpdate> | null]>([
    [
      "quote with both sides",
      { type: "quote", symbol: "ogdc ", bid_ticks: 885000, ask_ticks: 885500, bid_qty: 100, ask_qty: "200", ts: 7 },
      {
        type: "quote",
        symbol: "OGDC",
        marketCode: "REG",
        bidPrice: 88.5,
        askPrice: 88.55,
        lastPrice: 88.525,
        bidVolume: 100,
        askVolume: 200,
        ts: 7,
      },
    ],
    [
      "quote with the ask only",
      { type: "quote", symbol: "HBL", ask_ticks: 985000 },
      { type: "quote", symbol: "HBL", askPrice: 98.5, lastPrice: 98.5 },
    ],
    [
      "quote with volumes that are no numbers",
      { type: "quote", symbol: "HBL", bid_qty: "lots", ask_qty: null },
      { type: "quote", symbol: "HBL" },
    ],
    [
      "type in upper case",
      { type: "TRADE", symbol: "luck", price_ticks: 3_140_000, qty: 50 },
      { type: "trade", symbol: "LUCK", lastPrice: 314, tradeQty: 50 },
    ],
    ["trade without qty", { type: "trade", symbol: "PSO", price_ticks: 10 }, { type: "trade", lastPrice: 0.001, tradeQty: 0 }],
    ["trade with a qty that is no number", { type: "trade", symbol: "PSO", qty: "x" }, { type: "trade", tradeQty: 0 }],
    ["halt true", { type: "halt", symbol: "FFC", halted: true }, { type: "halt", state: "HALTED" }],
    ["halt false", { type: "halt", symbol: "FFC", halted: false }, { type: "halt", state: "OPN" }],
    ["unknown type", { type: "depth", symbol: "FFC" }, null],
    ["empty symbol", { type: "quote", symbol: "  " }, null],
    ["no symbol", { type: "quote" }, null],
    ["not an object", [1, 2], null],
    ["null", null, null],
  ])("%s", (_name, message, expected) => {
    const update = normalizeFeedMessage(message, "REG");
    if (expected === null) {
      expect(update).toBeNull();
      return;
    }
    expect(update).toMatchObject(expected);
    for (const key of ["bidVolume", "askVolume", "bidPrice", "askPrice", "lastPrice"] as const) {
      if (!(key in expected)) expect(update).not.toHaveProperty(key);
    }
  });

  it("takes the hook's market code, REG when none, never the message's", () => {
    expect(normalizeFeedMessage({ type: "halt", symbol: "A", marketCode: "FUT" }, "ODL")?.marketCode).toBe("ODL");
    expect(normalizeFeedMessage({ type: "halt", symbol: "A" }, "")?.marketCode).toBe("REG");
  });
});

describe("mergeFeedUpdate", () => {
  const msg = (m: Record<string, unknown>) => normalizeFeedMessage(m, "REG")!;
  const fold = (messages: Record<string, unknown>[], start: MarketTick | undefined = undefined) =>
    messages.reduce<MarketTick | undefined>((row, m) => mergeFeedUpdate(row, msg(m)), start)!;

  it("opens a row with the first trade and moves the average halfway on each", () => {
    const first = fold([{ type: "trade", symbol: "OGDC", price_ticks: 883200 }]);
    expect(first).toEqual({
      symbol: "OGDC",
      marketCode: "REG",
      lastPrice: 88.32,
      open: 88.32,
      high: 88.32,
      low: 88.32,
      change: 0,
      changePercent: 0,
      average: 88.32,
    });
    const second = mergeFeedUpdate(first, msg({ type: "trade", symbol: "OGDC", price_ticks: 885200 }));
    expect(second).toMatchObject({
      lastPrice: 88.52,
      open: 88.32,
      high: 88.52,
      low: 88.32,
      change: 0.2,
      changePercent: 0.2264,
      average: 88.42,
    });
    expect(first.lastPrice).toBe(88.32);
  });

  it.each([
    [
      "a trade without qty leaves the volume",
      [
        { type: "trade", symbol: "X", price_ticks: 10000, qty: 5 },
        { type: "trade", symbol: "X", price_ticks: 20000 },
      ],
      { totalVolume: 5, lastPrice: 2 },
    ],
    [
      "a trade without price adds its qty only",
      [
        { type: "trade", symbol: "X", price_ticks: 10000 },
        { type: "trade", symbol: "X", qty: 100 },
      ],
      { totalVolume: 100, lastPrice: 1, high: 1 },
    ],
    [
      "a quote after trades keeps the trade's last",
      [
        { type: "trade", symbol: "X", price_ticks: 10000 },
        { type: "quote", symbol: "X", bid_ticks: 20000, ask_ticks: 30000 },
      ],
      { lastPrice: 1, bidPrice: 2, askPrice: 3 },
    ],
    [
      "a quote on a fresh row sets the mid as last",
      [{ type: "quote", symbol: "X", bid_ticks: 885000, ask_ticks: 885500 }],
      { lastPrice: 88.525 },
    ],
    [
      "a quote with no prices still sets volumes",
      [{ type: "quote", symbol: "X", bid_ticks: "n/a", bid_qty: 7, ask_qty: 9 }],
      { bidVolume: 7, askVolume: 9 },
    ],
    [
      "a halt sets the state and touches no price",
      [
        { type: "trade", symbol: "X", price_ticks: 10000 },
        { type: "halt", symbol: "X", halted: 1 },
      ],
      { state: "HALTED", lastPrice: 1 },
    ],
    [
      "a fall from open",
      [
        { type: "trade", symbol: "X", price_ticks: 1000000 },
        { type: "trade", symbol: "X", price_ticks: 999990 },
      ],
      { change: -0.001, changePercent: -0.001, low: 99.999 },
    ],
    [
      "a first trade at 0 gives no division by zero",
      [
        { type: "trade", symbol: "X", price_ticks: 0 },
        { type: "trade", symbol: "X", price_ticks: 10000 },
      ],
      { changePercent: 0, change: 1 },
    ],
  ])("%s", (_name, messages, expected) => {
    const row = fold(messages);
    expect(row).toMatchObject(expected);
    for (const v of Object.values(row)) if (typeof v === "number") expect(Number.isNaN(v)).toBe(false);
  });

  it("'ogdc ' and 'OGDC' fold into one row", () => {
    const quotes: TickMap = new Map();
    for (const m of [
      { type: "trade", symbol: "ogdc ", price_ticks: 10000, qty: 1 },
      { type: "trade", symbol: "OGDC", price_ticks: 10000, qty: 2 },
    ]) {
      const u = msg(m);
      quotes.set(u.symbol, mergeFeedUpdate(quotes.get(u.symbol), u));
    }
    expect([...quotes.keys()]).toEqual(["OGDC"]);
    expect(quotes.get("OGDC")?.totalVolume).toBe(3);
  });
});

describe("feedReconnectDelay", () => {
  it.each([
    [0, 800],
    [1, 1280],
    [2, 2048],
    [3, 3276.8],
    [4, 5242.88],
    [5, 8388.608],
    [6, 12000],
    [7, 12000],
    [50, 12000],
  ])("attempt %i waits %f ms", (n, ms) => {
    expect(feedReconnectDelay(n)).toBeCloseTo(ms, 6);
  });
});

describe("MarketFeedRun", () => {
  const URL = "ws://127.0.0.1:8080/ws/feed";
  let flushes: (FeedState & { symbolCount: number })[];
  let socks: ReturnType<typeof fakeSockets>;
  let store: QuoteStore;
  let run: MarketFeedRun;
  const quotes = () => run.quotes;

  beforeEach(() => {
    vi.useFakeTimers();
    flushes = [];
    socks = fakeSockets();
    store = createQuoteStore();
    run = new MarketFeedRun(store, URL, "REG", socks.factory);
    // What a view sees: the run's state and its rows, at each flush of the window's store.
    store.subscribe(() => flushes.push({ ...run.state(), symbolCount: run.quotes.size }));
  });
  afterEach(() => {
    run.stop();
    store.dispose();
    vi.useRealTimers();
  });

  it("folds a burst into the map at once but tells the view once per 200 ms", () => {
    run.start();
    socks.last().open();
    vi.advanceTimersByTime(FEED_FLUSH_MS);
    const before = flushes.length;
    for (let i = 0; i < 5000; i++) socks.last().send({ type: "trade", symbol: `S${i % 1000}`, price_ticks: 10000 + i, qty: 1 });
    expect(quotes().size).toBe(1000);
    expect(quotes().get("S999")?.lastPrice).toBe(1.4999);
    expect(flushes.length).toBe(before);
    vi.advanceTimersByTime(FEED_FLUSH_MS);
    expect(flushes.length).toBe(before + 1);
    expect(flushes.at(-1)).toMatchObject({ symbolCount: 1000, status: "live" });
    // Nothing new: no further flush reaches the view.
    vi.advanceTimersByTime(FEED_FLUSH_MS * 10);
    expect(flushes.length).toBe(before + 1);
  });

  it("drops frames that are no feed message", () => {
    run.start();
    socks.last().open();
    for (const text of ["not json", "[1]", '"x"', '{"type":"quote"}', '{"type":"x","symbol":"A"}', "x".repeat(70_000)])
      socks.last().send(text);
    expect(quotes().size).toBe(0);
  });

  it("reconnects after 800, 1280, … 12000 ms and an open resets the wait", () => {
    run.start();
    expect(socks.sockets).toHaveLength(1);
    const waits: number[] = [];
    for (let i = 0; i < 8; i++) {
      socks.last().fail();
      expect(run.status).toBe("connecting");
      expect(run.error).toBe(`Feed socket error · ${URL}`);
      const count = socks.sockets.length;
      let waited = 0;
      while (socks.sockets.length === count) {
        vi.advanceTimersByTime(1);
        waited++;
      }
      waits.push(waited);
    }
    // Timers run on whole milliseconds: 3,276.8 ms fires at 3,276.
    expect(waits).toEqual([800, 1280, 2048, 3276, 5242, 8388, 12000, 12000]);
    socks.last().open();
    expect(run.status).toBe("live");
    expect(run.error).toBeNull();
    socks.last().drop();
    vi.advanceTimersByTime(799);
    const count = socks.sockets.length;
    vi.advanceTimersByTime(1);
    expect(socks.sockets.length).toBe(count + 1);
  });

  it("an error event waits for the close before reconnecting; a message clears the error", () => {
    run.start();
    const s = socks.last();
    s.open();
    s.onerror?.(new Event("error"));
    expect(run.status).toBe("error");
    vi.advanceTimersByTime(20_000);
    expect(socks.sockets).toHaveLength(1);
    s.send({ type: "halt", symbol: "A", halted: false });
    expect(run.status).toBe("live");
    expect(run.error).toBeNull();
  });

  it("a socket that cannot be created is retried with the same back-off", () => {
    let tries = 0;
    run = new MarketFeedRun(store, URL, "REG", (url: string) => {
      tries++;
      if (tries < 3) throw new SyntaxError("bad url");
      return socks.factory(url);
    });
    run.start();
    expect(run.error).toBe("bad url");
    vi.advanceTimersByTime(800);
    expect(tries).toBe(2);
    vi.advanceTimersByTime(1280);
    expect(tries).toBe(3);
    expect(socks.sockets).toHaveLength(1);
  });

  it("after stop no timer, handler or reconnect of the run acts", () => {
    run.start();
    const s = socks.last();
    s.open();
    run.stop();
    expect(s.closed).toBe(true);
    expect(s.onmessage).toBeNull();
    vi.advanceTimersByTime(60_000);
    expect(socks.sockets).toHaveLength(1);
    const n = flushes.length;
    vi.advanceTimersByTime(1000);
    expect(flushes.length).toBe(n);
  });

  it("a pending reconnect is cancelled by stop", () => {
    run.start();
    socks.last().fail();
    run.stop();
    vi.advanceTimersByTime(60_000);
    expect(socks.sockets).toHaveLength(1);
  });
});
