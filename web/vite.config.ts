import react from "@vitejs/plugin-react";
import type { Plugin } from "vite";
import { defineConfig } from "vitest/config";

// The native build embeds exactly these files; the page loads the three shell chunks by
// name and the three type faces through the stylesheet.
const EXPECTED_FILES = [
  /^index\.html$/,
  /^assets\/index-[\w-]+\.js$/,
  /^assets\/index-[\w-]+\.css$/,
  /^assets\/window-[\w-]+\.js$/,
  /^assets\/webviewWindow-[\w-]+\.js$/,
  /^assets\/dpi-[\w-]+\.js$/,
  /^assets\/inter-latin-400-normal-[\w-]+\.woff2$/,
  /^assets\/inter-latin-600-normal-[\w-]+\.woff2$/,
  /^assets\/inter-latin-700-normal-[\w-]+\.woff2$/,
];

/** Fails the build when the output is not one file per expected name and nothing more. */
function exactOutput(): Plugin {
  return {
    name: "quillmoor-exact-output",
    apply: "build",
    enforce: "post",
    generateBundle(_options, bundle) {
      const files = Object.keys(bundle).sort();
      const problems: string[] = [];
      for (const pattern of EXPECTED_FILES) {
        const hits = files.filter((f) => pattern.test(f));
        if (hits.length !== 1) problems.push(`${pattern}: ${hits.length ? hits.join(", ") : "missing"}`);
      }
      for (const f of files) {
        if (!EXPECTED_FILES.some((p) => p.test(f))) problems.push(`unexpected file ${f}`);
      }
      if (problems.length) this.error(`build output is not the expected set:\n  ${problems.join("\n  ")}`);
    },
  };
}

export default defineConfig({
  plugins: [react(), exactOutput()],
  // Relative URLs: the pages are served from the application's own origin and path.
  base: "./",
  server: { host: "127.0.0.1", port: 1420, strictPort: true },
  preview: { host: "127.0.0.1", port: 1420, strictPort: true },
  build: {
    outDir: "../dist",
    emptyOutDir: true,
    sourcemap: false,
    // Everything but the three shell chunks stays in the one application script.
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 4096,
    modulePreload: { polyfill: false },
    rolldownOptions: {
      output: {
        entryFileNames: "assets/[name]-[hash].js",
        chunkFileNames: "assets/[name]-[hash].js",
        assetFileNames: "assets/[name]-[hash][extname]",
        // The size and position types stay a chunk of their own even where only the
        // window module uses them, so pages can load them without the window functions.
        // The shell's command and event modules stay in the application script (with the
        // entry) even while no view listens to an event, so the window chunk holds the
        // window module alone and needs no separate runtime chunk.
        codeSplitting: {
          groups: [
            { name: "dpi", test: /[\\/]src[\\/]shell[\\/]dpi\.ts$/ },
            { name: "index", test: /[\\/]src[\\/](main\.tsx|shell[\\/](core|event)\.ts)$/ },
          ],
        },
      },
    },
  },
  test: {
    environment: "happy-dom",
    include: ["src/**/*.test.{ts,tsx}", "tests/**/*.test.ts"],
    restoreMocks: true,
    // Browser tests share the machine with the native build and each other: bound them
    // generously instead of failing a slow but correct run.
    testTimeout: 120_000,
    hookTimeout: 120_000,
  },
});
