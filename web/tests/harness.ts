// Builds the page once per test file, serves it on 127.0.0.1 and opens pages in Debian's
// Chromium with a fake native bridge.
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

import type { Browser, BrowserContext, Page } from "playwright-core";
import { build } from "vite";

import { launchChromium } from "./browser";
import { installBridge, type Answer, type SentCommand } from "./fakeBridge";
import { serveDir, type StaticServer } from "./staticServer";

export const webDir = fileURLToPath(new URL("..", import.meta.url));

export interface Harness {
  outDir: string;
  server: StaticServer;
  browser: Browser;
  close(): Promise<void>;
}

export async function startHarness(): Promise<Harness> {
  const outDir = await mkdtemp(join(tmpdir(), "qm-page-"));
  // The test runner sets NODE_ENV=test, which would give React's development build.
  const nodeEnv = process.env.NODE_ENV;
  process.env.NODE_ENV = "production";
  try {
    await build({ root: webDir, mode: "production", logLevel: "silent", build: { outDir, emptyOutDir: true } });
  } finally {
    process.env.NODE_ENV = nodeEnv;
  }
  const server = await serveDir(outDir);
  const browser = await launchChromium();
  return {
    outDir,
    server,
    browser,
    async close() {
      await browser.close();
      await server.close();
      await rm(outDir, { recursive: true, force: true });
    },
  };
}

/** What a first start answers: no saved server, nobody signed in. */
export const FIRST_START: Record<string, Answer> = {
  oms_saved_server: { value: null },
  oms_session: { value: { state: "anonymous", user: null, redirectTo: null, error: null } },
  trading_ws_stop: { value: null },
  oms_sse_stop: { value: null },
  oms_logout: { value: null },
  pmex_logout: { value: null },
};

export interface OpenPage {
  page: Page;
  context: BrowserContext;
  errors: string[];
  commands(): Promise<SentCommand[]>;
  names(): Promise<string[]>;
  answer(key: string, answer: Answer): Promise<void>;
  /** Lets the answers held under `name` go. */
  release(name: string): Promise<void>;
  close(): Promise<void>;
}

export async function openPage(
  h: Harness,
  answers: Record<string, Answer> = {},
  opts: { query?: string; bridge?: boolean; initScript?: string } = {},
): Promise<OpenPage> {
  const context = await h.browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  const errors: string[] = [];
  page.on("pageerror", (e) => errors.push(e.message));
  if (opts.bridge !== false) await page.addInitScript(installBridge, { label: "main", answers: { ...FIRST_START, ...answers } });
  if (opts.initScript) await page.addInitScript(opts.initScript);
  await page.goto(`${h.server.url}/${opts.query ?? ""}`);
  const commands = async () =>
    (await page.evaluate(() => (window as unknown as { __sent: string[] }).__sent ?? []))
      .map((t) => JSON.parse(t))
      .filter((m) => m.kind === "command")
      .map((m) => ({ cmd: m.cmd as string, args: m.args as Record<string, unknown> }));
  return {
    page,
    context,
    errors,
    commands,
    names: async () => (await commands()).map((c) => c.cmd),
    answer: (key, answer) =>
      page.evaluate(
        ([k, a]) => {
          (window as unknown as { __qmAnswers: Record<string, unknown> }).__qmAnswers[k as string] = a;
        },
        [key, answer] as const,
      ),
    release: (name) => page.evaluate((n) => (window as unknown as { __qmRelease: (n: string) => void }).__qmRelease(n), name),
    close: () => context.close(),
  };
}

/** The page waits for the boot and shows the exchange selection. */
export async function atExchangeSelection(p: OpenPage): Promise<void> {
  await p.page.locator("#exchange-selection-screen").waitFor();
}

export async function toOmsLogin(p: OpenPage): Promise<void> {
  await atExchangeSelection(p);
  await p.page.getByRole("button", { name: "Enter PSX Market" }).click();
  await p.page.locator("#login-screen").waitFor();
}
