// Builds a test fixture page (a folder with its own index.html), serves it on 127.0.0.1
// and opens Debian's Chromium for it; one per browser test file.
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";

import react from "@vitejs/plugin-react";
import type { Browser } from "playwright-core";
import { build } from "vite";

import { launchChromium } from "../../tests/browser";
import { serveDir } from "../../tests/staticServer";

export interface FixtureSite {
  url: string;
  browser: Browser;
  close(): Promise<void>;
}

export async function startFixtureSite(fixtureDir: string, tempPrefix: string): Promise<FixtureSite> {
  const outDir = await mkdtemp(join(tmpdir(), tempPrefix));
  try {
    await build({
      configFile: false,
      root: fixtureDir,
      base: "./",
      logLevel: "silent",
      plugins: [react()],
      build: { outDir, emptyOutDir: true, modulePreload: { polyfill: false } },
    });
  } catch (e) {
    await rm(outDir, { recursive: true, force: true });
    throw e;
  }
  const server = await serveDir(outDir);
  const browser = await launchChromium();
  return {
    url: server.url,
    browser,
    async close() {
      await browser.close();
      await server.close();
      await rm(outDir, { recursive: true, force: true });
    },
  };
}
