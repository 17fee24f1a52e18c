// @vitest-environment node
// Dashboard, Cash Withdrawal Request and Exposure Watch in Debian's Chromium against a fake
// OMS behind the bridge: the card grid, a real double click, and the shared account.
import { mkdir } from "node:fs/promises";
import { fileURLToPath } from "node:url";

import type { Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";

import { startFixtureSite, type FixtureSite } from "../test/fixturePage";

const fixtureDir = fileURLToPath(new URL("./fixture/", import.meta.url));
const SHOTS = "/tmp/shots";

let site: FixtureSite;

beforeAll(async () => {
  site = await startFixtureSite(fixtureDir, "qm-accounts-fixture-");
  await mkdir(SHOTS, { recursive: true });
}, 120_000);

afterAll(async () => {
  await site?.close();
});

// Runs in the page before its scripts: the fake OMS behind oms_request, with a log.
function installOms(): void {
  const w = window as unknown as Record<string, unknown>;
  const sent: { path: string; body: unknown }[] = [];
  w.__sent = sent;
  const reply = (status: number, body: unknown) => JSON.stringify({ ok: status < 300, status, body, authError: null });
  w.__QM_IPC__ = {
    label: "main",
    onEvent: null,
    post: async (text: string) => {
      const m = JSON.parse(text);
      if (m.kind === "shell") return "null";
      if (m.cmd !== "oms_request") throw new Error(`Command ${m.cmd} not found`);
      const path = String(m.args.path);
      sent.push({ path, body: m.args.body });
      if (path === "/api/oms/dashboard") {
        return reply(200, {
          source: "browser-fake",
          dashboard: {
            accountSummary: { portfolioValue: 505_050, buyingPower: 20_000, exposurePercent: 8 },
            trading: { outstandingCount: 6 },
          },
        });
      }
      if (path === "/api/oms/accounts") return reply(200, { accounts: [{ accountCode: "6120" }, { accountCode: "6121" }] });
      if (path.startsWith("/api/oms/accounts/detail")) {
        const code = new URL(path, "http://x").searchParams.get("accountCode");
        return reply(200, { detail: { summary: { netCash: code === "6121" ? 1_111 : 9_999 } } });
      }
      if (path === "/api/oms/accounts/withdrawals") {
        await new Promise((r) => setTimeout(r, 300));
        return reply(200, { message: "Queued as WR-1" });
      }
      return reply(404, { message: "no route" });
    },
  };
}

let page: Page;
let errors: string[];

beforeEach(async () => {
  const context = await site.browser.newContext({ viewport: { width: 1400, height: 1000 } });
  page = await context.newPage();
  errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await page.addInitScript(installOms);
  await page.goto(`${site.url}/index.html`);
  await page.getByText("Available 9,999.00", { exact: false }).waitFor();
}, 120_000);

afterEach(async () => {
  await page.context().close();
  expect(errors).toEqual([]);
});

const withdrawals = () =>
  page.evaluate(() =>
    (window as unknown as { __sent: { path: string; body: unknown }[] }).__sent.filter((s) => s.path === "/api/oms/accounts/withdrawals"),
  );

describe("account panels in the browser", () => {
  it("lays the dashboard's cards out four in a row, then 1.6 : 1", async () => {
    const boxes = await page
      .locator(".dash-cards > .dash-card")
      .evaluateAll((els) => els.map((e) => e.getBoundingClientRect()).map((r) => ({ top: r.top, width: r.width })));
    expect(boxes).toHaveLength(4);
    expect(new Set(boxes.map((b) => Math.round(b.top))).size).toBe(1);
    expect(Math.min(...boxes.map((b) => b.width))).toBeGreaterThanOrEqual(240);
    const second = await page.locator(".dash-second > .dash-card").evaluateAll((els) => els.map((e) => e.getBoundingClientRect().width));
    expect(second[0]! / second[1]!).toBeCloseTo(1.6, 1);
    await page.screenshot({ path: `${SHOTS}/account-panels.png` });
  }, 60_000);

  it("a double click on Submit sends one withdrawal", async () => {
    await page.getByPlaceholder("0.00").fill("125");
    await page.getByRole("button", { name: "Submit" }).dblclick();
    await page.getByText("Queued as WR-1").waitFor();
    const sent = await withdrawals();
    expect(sent).toEqual([
      { path: "/api/oms/accounts/withdrawals", body: { accountCode: "6120", pin: "", amount: 125, mode: "delivery", comments: "" } },
    ]);
  }, 60_000);

  it("a pick in one panel moves the other", async () => {
    await page.locator(".exposure-watch select").selectOption("6121");
    await page.getByText("Available 1,111.00", { exact: false }).waitFor();
    await page.locator(".exposure-watch").getByText("Account 6121").waitFor();
  }, 60_000);
});
