// @vitest-environment node
// The order windows, the trading stream and the Outstanding Log in Debian's Chromium,
// against a fake engine that answers over the bridge and pushes its orders on the
// trading stream the way the native bridge forwards them.
import { mkdir } from "node:fs/promises";
import { fileURLToPath } from "node:url";

import type { Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";

import { startFixtureSite, type FixtureSite } from "../test/fixturePage";

const fixtureDir = fileURLToPath(new URL("./fixture/", import.meta.url));
const SHOTS = "/tmp/shots";

let site: FixtureSite;

beforeAll(async () => {
  site = await startFixtureSite(fixtureDir, "qm-orders-fixture-");
  await mkdir(SHOTS, { recursive: true });
}, 120_000);

afterAll(async () => {
  await site?.close();
});

// Runs in the page before its scripts: the fake engine behind engine_probe and the
// trading stream behind trading_ws_start.
function installEngine(): void {
  const w = window as unknown as Record<string, unknown>;
  const sent: { cmd: string; args: Record<string, unknown> }[] = [];
  w.__sent = sent;
  let nextOrder = 700;
  let cursor = 0;
  let listening = false;
  const ipc: { label: string; onEvent: ((n: string, p: string) => void) | null; post: (t: string) => Promise<string> } = {
    label: "main",
    onEvent: null,
    post: async (text: string) => {
      const m = JSON.parse(text);
      if (m.kind === "shell") {
        // No windows of its own here: the order windows open in the page.
        if (m.fn === "window.create") throw new Error("window creation is not available here");
        if (m.fn === "event.listen") listening = true;
        return JSON.stringify(m.fn === "event.listen" ? 1 : null);
      }
      sent.push({ cmd: m.cmd, args: m.args });
      const push = (payload: unknown) => setTimeout(() => listening && ipc.onEvent?.("engine-trading", JSON.stringify(payload)), 20);
      const reply = (status: number, body: unknown) => JSON.stringify({ ok: status < 300, status, body, authError: null });
      switch (m.cmd) {
        case "trading_ws_start":
          push({ type: "WS_STATUS", status: "connecting", anonymous: false });
          push({ type: "WS_STATUS", status: "open" });
          push({ type: "snapshot", orders: [], cursor });
          return "null";
        case "trading_ws_stop":
          return "null";
        case "oms_request":
          return reply(200, { accounts: [{ accountCode: "1840", clientCode: "1840" }] });
        case "engine_probe": {
          const { method, path, body } = m.args;
          if (path === "/health") return reply(200, { status: "ok" });
          if (path === "/ready") return reply(200, { ready: true });
          if (path === "/v1/trading-status") return reply(200, { tradable: true });
          if (method === "GET" && String(path).startsWith("/v1/orders")) return reply(200, []);
          if (method === "POST" && path === "/v1/orders") {
            const id = nextOrder++;
            const order = { ...body, order_id: id, filled: 0, state: "new" };
            push({ type: "ack", command_id: body.command_id, order_id: id });
            push({ type: "order", order, cursor: ++cursor });
            return reply(201, { order_id: id });
          }
          return reply(404, { error: { code: "unknown_order" } });
        }
        default:
          throw new Error(`Command ${m.cmd} not found`);
      }
    },
  };
  w.__QM_IPC__ = ipc;
}

let page: Page;
let errors: string[];

beforeEach(async () => {
  const context = await site.browser.newContext({ viewport: { width: 1100, height: 700 } });
  page = await context.newPage();
  errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await page.addInitScript(installEngine);
  await page.goto(`${site.url}/index.html`);
  await page.getByTestId("ws-status").filter({ hasText: "open" }).waitFor();
});

afterEach(async () => {
  await page.context().close();
  expect(errors).toEqual([]);
});

describe("order windows in the browser", () => {
  it("an order sent from the ticket reaches the fake engine and shows in the Outstanding Log", async () => {
    await page.getByRole("button", { name: "Buy" }).click();
    const dialog = page.getByRole("dialog", { name: "Buy — OGDC" });
    await dialog.waitFor();
    await expect(dialog.getByLabel("Price").inputValue()).resolves.toBe("88.3");
    await dialog.getByLabel("Volume").fill("250");
    await dialog.getByLabel("Trading PIN").fill("4321");
    await page.screenshot({ path: `${SHOTS}/order-ticket.png` });
    await dialog.getByRole("button", { name: "Submit order" }).click();
    await dialog.getByText("Buy limit order accepted for OGDC. Accepted by engine (not an exchange fill).").waitFor();

    const row = page.locator('.terminal-panel tr[data-row-id="700"]');
    await row.waitFor();
    await expect(row.innerText()).resolves.toMatch(/700\s+OGDC\s+BUY\s+250\s+88\.30\s+0\s+new/);

    // The same order again from a second ticket: a second row on top.
    await page.getByRole("button", { name: "Sell" }).click();
    await page.getByRole("dialog", { name: "Sell — OGDC" }).getByLabel("Volume").fill("10");
    await page.getByRole("dialog").getByLabel("Trading PIN").fill("4321");
    await page.getByRole("dialog").getByRole("button", { name: "Submit order" }).click();
    await page.locator('.terminal-panel tr[data-row-id="701"]').waitFor();
    await expect(
      page.locator(".terminal-panel tbody tr").evaluateAll((rows) => rows.map((r) => r.getAttribute("data-row-id"))),
    ).resolves.toEqual(["701", "700"]);
  }, 120_000);

  it("the in-app dialog moves with its header, may be dropped partly off the window, and lets clicks through beside it", async () => {
    await page.getByRole("button", { name: "Bunch Order" }).click();
    const dialog = page.getByRole("dialog", { name: "Bunch Order" });
    await dialog.waitFor();
    const before = (await dialog.boundingBox())!;
    expect(Math.round(before.width)).toBe(640);
    await page.screenshot({ path: `${SHOTS}/bunch-order.png` });

    const header = dialog.locator(".order-window-header");
    const h = (await header.boundingBox())!;
    await page.mouse.move(h.x + 40, h.y + h.height / 2);
    await page.mouse.down();
    await page.mouse.move(h.x + 40 + 400, h.y + h.height / 2 + 250, { steps: 8 });
    await page.mouse.up();
    const after = (await dialog.boundingBox())!;
    expect([Math.round(after.x - before.x), Math.round(after.y - before.y)]).toEqual([400, 250]);
    expect(after.x + after.width).toBeGreaterThan(1100);

    // The layer around the dialog passes pointer events to the workspace below.
    await page.getByRole("button", { name: "Change Order" }).click({ position: { x: 5, y: 5 } });
    await page.getByRole("dialog", { name: "Change Order" }).waitFor();
    // Opening again starts centred.
    const changed = (await page.getByRole("dialog", { name: "Change Order" }).boundingBox())!;
    expect(Math.abs(changed.x + changed.width / 2 - 550)).toBeLessThan(2);
  }, 120_000);
});
