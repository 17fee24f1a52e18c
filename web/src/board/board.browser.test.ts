// @vitest-environment node
// The Markets board and a depth panel in Debian's Chromium against a fake OMS that answers
// over the bridge and pushes ticks on the event stream the way the native bridge does.
import { mkdir } from "node:fs/promises";
import { fileURLToPath } from "node:url";

import type { Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";

import { startFixtureSite, type FixtureSite } from "../test/fixturePage";

const fixtureDir = fileURLToPath(new URL("./fixture/", import.meta.url));
const SHOTS = "/tmp/shots";

let site: FixtureSite;

beforeAll(async () => {
  site = await startFixtureSite(fixtureDir, "qm-markets-fixture-");
  await mkdir(SHOTS, { recursive: true });
}, 120_000);

afterAll(async () => {
  await site?.close();
});

// Runs in the page before its scripts: the fake OMS behind oms_request and its event stream.
function installOms(): void {
  const w = window as unknown as Record<string, unknown>;
  const sent: { cmd: string; args: Record<string, unknown> }[] = [];
  w.__sent = sent;
  let listening = false;
  const symbols = Array.from({ length: 31 }, (_, i) => `SYM${String(i).padStart(2, "0")}`);
  const reply = (status: number, body: unknown) => JSON.stringify({ ok: status < 300, status, body, authError: null });
  // The first detail of SYM00 is slow, so a later pick overtakes it.
  const delays: Record<string, number> = { SYM00: 600 };
  const ipc: { label: string; onEvent: ((n: string, p: string) => void) | null; post: (t: string) => Promise<string> } = {
    label: "main",
    onEvent: null,
    post: async (text: string) => {
      const m = JSON.parse(text);
      if (m.kind === "shell") {
        if (m.fn === "event.listen") listening = true;
        return JSON.stringify(m.fn === "event.listen" ? 1 : null);
      }
      sent.push({ cmd: m.cmd, args: m.args });
      switch (m.cmd) {
        case "oms_sse_start":
        case "oms_sse_stop":
          return "null";
        case "oms_request": {
          const url = new URL(String(m.args.path), "http://oms.invalid");
          if (url.pathname === "/api/oms/market") {
            return reply(200, {
              symbols: symbols.map((symbol) => ({ symbol, companyName: `${symbol} Industries`, marketCode: "REG", isTradeable: true })),
              ticks: symbols.map((symbol, i) => ({
                symbol,
                lastPrice: 10 + i,
                change: i % 2 ? -0.5 : 0.25,
                changePercent: 1,
                totalVolume: 1000 * i,
              })),
              topMovers: [],
            });
          }
          if (url.pathname === "/api/oms/market/detail") {
            const symbol = url.searchParams.get("symbol") ?? "";
            if (symbol === "BAD") return reply(503, { message: "Market data service unavailable" });
            const wait = delays[symbol] ?? 50;
            delete delays[symbol];
            await new Promise((r) => setTimeout(r, wait));
            return reply(200, {
              companyName: `${symbol} Industries`,
              quote: { companyName: `${symbol} Industries`, lastPrice: 10, netChange: 0.25, changePercent: 2.5, openPrice: 9.75 },
              mbo: {
                buyLevels: [{ price: 9.99, quantity: 100, orderCount: 2 }],
                sellLevels: [{ price: 10.01, quantity: 300, orderCount: 1 }],
              },
              history: [{ date: "2026-09-01T00:00:00Z", close: 9.8, volume: 12000 }],
            });
          }
          return reply(200, {});
        }
        default:
          throw new Error(`Command ${m.cmd} not found`);
      }
    },
  };
  w.__push = (payload: unknown) => {
    if (listening) ipc.onEvent?.("oms-sse", JSON.stringify(payload));
    return listening;
  };
  w.__QM_IPC__ = ipc;
}

let page: Page;
let errors: string[];

beforeEach(async () => {
  const context = await site.browser.newContext({ viewport: { width: 1280, height: 800 } });
  page = await context.newPage();
  errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await page.addInitScript(installOms);
  await page.goto(`${site.url}/index.html`);
  await page.getByText("31 symbols loaded").waitFor();
}, 120_000);

afterEach(async () => {
  await page.context().close();
  expect(errors).toEqual([]);
});

const shownSymbols = () => page.locator(".mb-table tbody tr").evaluateAll((rows) => rows.map((r) => r.getAttribute("data-symbol")));

describe("Markets board in the browser", () => {
  it("pages through 31 symbols and follows the event stream", async () => {
    await page.getByText("Page 1 of 3").waitFor();
    expect(await shownSymbols()).toHaveLength(15);
    await page.getByRole("button", { name: "Next" }).click();
    await page.getByText("Page 2 of 3").waitFor();
    expect((await shownSymbols())[0]).toBe("SYM15");
    await page.getByRole("button", { name: "Next" }).click();
    await page.getByRole("button", { name: "Next" }).click();
    await page.getByText("Page 3 of 3").waitFor();
    expect(await shownSymbols()).toEqual(["SYM30"]);
    await page.getByRole("button", { name: "Previous" }).click();
    await page.getByText("Page 2 of 3").waitFor();

    // A tick on the stream reaches the row and the pill turns live.
    await page.waitForFunction(() => (window as unknown as { __push: (p: unknown) => boolean }).__push({ type: "HEARTBEAT" }));
    await page.evaluate(() =>
      (window as unknown as { __push: (p: unknown) => boolean }).__push({
        type: "FEED",
        data: { Symbol: "sym16", ltp: "77.7", Volume: 4242 },
      }),
    );
    const row = page.locator('.mb-table tr[data-symbol="SYM16"]');
    await row.getByText("77.70").waitFor();
    await expect(row.innerText()).resolves.toContain("4,242");
    await page.locator(".feed-pill.live").getByText("Live").waitFor();

    const sent = await page.evaluate(() => (window as unknown as { __sent: { cmd: string }[] }).__sent.map((s) => s.cmd));
    expect(sent.filter((c) => c.startsWith("oms_sse"))).toEqual(["oms_sse_start"]);
    await page.screenshot({ path: `${SHOTS}/markets-board.png` });
  }, 120_000);

  it("shows only the last picked symbol's detail, then the overview again", async () => {
    await page.getByText("Market Overview").waitFor();
    await page.locator('.mb-table tr[data-symbol="SYM00"]').click();
    await page.getByText("Loading deep dive...").waitFor();
    await page.locator('.mb-table tr[data-symbol="SYM01"]').click();
    const pane = page.getByLabel("SYM01 detail");
    await pane.waitFor();
    // The slow SYM00 answer lands after this and must not replace SYM01.
    await page.waitForTimeout(800);
    await expect(page.locator(".mb-detail").count()).resolves.toBe(1);
    await pane.waitFor();
    await expect(pane.innerText()).resolves.toMatch(/SYM01 Industries[\s\S]*Bids[\s\S]*100\s+9\.99\s+2/);
    await expect(page.locator('.mb-table tr[data-symbol="SYM01"]').getAttribute("class")).resolves.toBe("selected");
    await page.screenshot({ path: `${SHOTS}/markets-detail.png` });
    await page.getByRole("button", { name: "Close detail" }).click();
    await page.getByText("Market Overview").waitFor();
  }, 120_000);

  it("a depth panel whose request fails shows the error and labels its ladder", async () => {
    await page.evaluate(() =>
      (window as unknown as { __store: { patch: (p: unknown) => void } }).__store.patch({
        watchSelection: { symbol: "BAD", market: "REG", buy: "25.00", sell: "25.05", last: "25.02" },
      }),
    );
    await page.getByText("Market data service unavailable").waitFor();
    await page.getByText("Illustrative ladder from the best bid and ask — not the market's order book").waitFor();
    const first = await page.locator(".depth-board tbody tr").first().innerText();
    expect(first).toMatch(/25\.00[\s\S]*25\.05/);
    await page.screenshot({ path: `${SHOTS}/depth-illustrative.png` });

    // A symbol typed into the panel takes no prices along.
    const field = page.getByPlaceholder("SYMBOL", { exact: true });
    await field.fill("sym02");
    await field.press("Enter");
    await page.locator(".depth-board tbody tr").first().getByText("9.99").waitFor();
    const selection = await page.evaluate(
      () =>
        (window as unknown as { __store: { stateRef: { current: { watchSelection: unknown } } } }).__store.stateRef.current.watchSelection,
    );
    expect(selection).toEqual({ symbol: "SYM02", market: "REG", buy: null, sell: null, last: null });
    await expect(page.getByText("Illustrative ladder", { exact: false }).count()).resolves.toBe(0);
  }, 120_000);
});
