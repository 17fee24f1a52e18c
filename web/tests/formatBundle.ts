// The formatting table as one self-contained script, so a test can run it inside any
// web view (WebKit's Intl uses the system ICU and differs from Node's). Evaluating the
// script defines `QmFormatCases.runFormatCases()`.
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

import { build } from "vite";

const casesModule = fileURLToPath(new URL("../src/format/cases.ts", import.meta.url));

export async function buildFormatCasesScript(): Promise<string> {
  const outDir = await mkdtemp(join(tmpdir(), "qm-format-"));
  try {
    await build({
      configFile: false,
      logLevel: "silent",
      build: {
        outDir,
        emptyOutDir: true,
        minify: false,
        lib: { entry: casesModule, name: "QmFormatCases", formats: ["iife"], fileName: () => "cases.js" },
      },
    });
    return await readFile(join(outDir, "cases.js"), "utf8");
  } finally {
    await rm(outDir, { recursive: true, force: true });
  }
}
