// @vitest-environment node
// The feed run against a real WebSocket server on the loopback address: a burst reaches
// the view in a few flushes, and a dropped feed is redialled with the growing waits until
// it answers again, after which the wait starts over.
import type { AddressInfo } from "node:net";
import { afterEach, describe, expect, it, vi } from "vitest";
import WebSocket, { WebSocketServer } from "ws";

import { FEED_FLUSH_MS, MarketFeedRun, type FeedState, type SocketFactory } from "./marketFeed";
import { createQuoteStore } from "./quoteStore";

vi.setConfig({ testTimeout: 30_000 });

const servers: WebSocketServer[] = [];
let run: MarketFeedRun | null = null;
const store = createQuoteStore();

afterEach(async () => {
  run?.stop();
  run = null;
  store.dispose();
  await Promise.all(servers.splice(0).map((s) => new Promise((r) => s.close(() => r(null)))));
});

function listen(port = 0): Promise<WebSocketServer> {
  return new Promise((resolve, reject) => {
    const server = new WebSocketServer({ host: "127.0.0.1", port });
    server.once("listening", () => resolve(server));
    server.once("error", reject);
    servers.push(server);
  });
}

function closeServer(server: WebSocketServer): Promise<void> {
  servers.splice(servers.indexOf(server), 1);
  for (const client of server.clients) client.terminate();
  return new Promise((r) => server.close(() => r()));
}

const until = async (check: () => boolean, ms = 10_000) => {
  const end = Date.now() + ms;
  while (!check()) {
    if (Date.now() > end) throw new Error("timed out");
    await new Promise((r) => setTimeout(r, 5));
  }
};

describe("the feed over a real socket", () => {
  it("folds a burst into few flushes, redials with back-off and starts over after an open", async () => {
    let server = await listen();
    const port = (server.address() as AddressInfo).port;
    const url = `ws://127.0.0.1:${port}/ws/feed`;
    const dials: number[] = [];
    const waits: (number | null)[] = [];
    const factory: SocketFactory = (u) => {
      dials.push(Date.now());
      waits.push(run?.lastDelay ?? null);
      const socket = new WebSocket(u);
      // Node's client raises an error event when a dial is abandoned; a browser's does not.
      socket.on("error", () => {});
      return socket as unknown as ReturnType<SocketFactory>;
    };
    const flushes: (FeedState & { symbolCount: number; at: number })[] = [];

    const burstSent = new Promise<number>((resolve) => {
      server.once("connection", (socket) => {
        const frames: string[] = [];
        for (let i = 0; i < 5000; i++)
          frames.push(JSON.stringify({ type: "trade", symbol: `S${i % 1000}`, price_ticks: 10_000 + i, qty: 1 }));
        for (const f of frames) socket.send(f);
        resolve(Date.now());
      });
    });
    run = new MarketFeedRun(store, url, "REG", factory);
    const quotes = run.quotes;
    store.subscribe(() => flushes.push({ ...run!.state(), symbolCount: quotes.size, at: Date.now() }));
    run.start();
    const sentAt = await burstSent;
    await until(() => quotes.get("S999")?.lastPrice === 1.4999);
    await until(() => flushes.some((f) => f.symbolCount === 1000));
    const doneAt = Date.now();
    const burstFlushes = flushes.filter((f) => f.at >= sentAt && f.at <= doneAt + FEED_FLUSH_MS).length;
    // However many frames, the view hears of them at most once per flush period.
    expect(burstFlushes).toBeLessThanOrEqual(Math.ceil((doneAt - sentAt + FEED_FLUSH_MS) / FEED_FLUSH_MS) + 1);
    expect(flushes.at(-1)?.status).toBe("live");

    // The feed goes away: the dials come 800 and 1,280 ms apart (both refused), then after
    // 2,048 ms the feed is back.
    await closeServer(server);
    await until(() => dials.length === 3 && run!.attempts === 3);
    expect(run.status).toBe("connecting");
    server = await listen(port);
    const reopened = new Promise<WebSocket>((r) => server.once("connection", r));
    const back = await reopened;
    await until(() => run!.status === "live");
    expect(run.attempts).toBe(0);
    // Dropped once more: the wait starts again from 800 ms.
    back.terminate();
    await until(() => dials.length === 5);
    expect(waits.slice(1).map((w) => Math.floor(w!))).toEqual([800, 1280, 2048, 800]);
    // A loaded machine may dial late, never early.
    dials.slice(1).forEach((t, i) => expect(t - dials[i]).toBeGreaterThanOrEqual(Math.floor(waits[i + 1]!) - 5));
  });
});
