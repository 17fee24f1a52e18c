import react from "@vitejs/plugin-react";
import type { Plugin } from "vite";
import { defineConfig } from "vitest/config";

import { DOCK_THEMES_USED, trimCss } from "./tests/trimCss";

// The native build embeds exactly these files; the page loads the three shell chunks by
// name and the three type faces through the stylesheet (the page preloads them).
const EXPECTED_FILES = [
  /^index\.html$/,
  /^assets\/index-[\w-]+\.js$/,
  /^assets\/index-[\w-]+\.css$/,
  /^assets\/window-[\w-]+\.js$/,
  /^assets\/webviewWindow-[\w-]+\.js$/,
  /^assets\/dpi-[\w-]+\.js$/,
  // The screens past sign-in and the pages of the windows the page opens.
  /^assets\/screens-[\w-]+\.js$/,
  /^assets\/inter-latin-400-normal-[\w-]+\.woff2$/,
  /^assets\/inter-latin-600-normal-[\w-]+\.woff2$/,
  /^assets\/inter-latin-700-normal-[\w-]+\.woff2$/,
  // The bundler's module runtime, which the page and the panels loaded on demand share.
  /^assets\/runtime-[\w-]+\.js$/,
];
// Panels outside the default layout, loaded on demand: any number of these.
const PANEL_CHUNK = /^assets\/panel-[\w-]+\.js$/;
const SHELL_CHUNKS = new Set(["window", "webviewWindow", "dpi"]);
const SCREENS_CHUNK = "windowScreens";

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
        if (!EXPECTED_FILES.some((p) => p.test(f)) && !PANEL_CHUNK.test(f)) problems.push(`unexpected file ${f}`);
      }
      if (problems.length) this.error(`build output is not the expected set:\n  ${problems.join("\n  ")}`);
    },
  };
}

/**
 * The page's module scripts start once the page has loaded and drawn its boot screen.
 * WebKit shows a page's first frame only once its load has ended, and the application's
 * script is most of that load: its fetch and parse kept the boot screen off the window. A
 * window the page opens has no boot screen in the page and loads them at once.
 */
function scriptsAfterFirstPaint(): Plugin {
  return {
    name: "quillmoor-scripts-after-first-paint",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(html) {
        if (/<link rel="modulepreload"/.test(html)) throw new Error("index.html: a module preload would hold up the first paint");
        const tag = /[ \t]*<script type="module" crossorigin src="([^"]+)"><\/script>\n?/g;
        const sources = [...html.matchAll(tag)].map((m) => m[1]!);
        if (sources.length === 0) throw new Error("index.html: no module script to load");
        const loader = [
          "(() => {",
          `  const sources = ${JSON.stringify(sources)};`,
          "  const load = () => {",
          "    for (const src of sources.splice(0)) {",
          '      const script = document.createElement("script");',
          '      script.type = "module";',
          '      script.crossOrigin = "";',
          "      script.src = src;",
          "      document.head.append(script);",
          "    }",
          "  };",
          '  if (!document.getElementById("root")?.firstElementChild) return load();',
          "  // After the frame that draws the boot screen; a hidden window draws no frame.",
          '  addEventListener("load", () => {',
          "    requestAnimationFrame(() => setTimeout(load));",
          "    setTimeout(load, 100);",
          "  }, { once: true });",
          "})();",
        ];
        const script = `    <script>\n${loader.map((l) => `      ${l}`).join("\n")}\n    </script>\n`;
        return html.replace(tag, "").replace(/([ \t]*)<\/body>/, (end) => script + end);
      },
    },
  };
}

/** The docking library's style sheet without the colour themes the page does not use. */
function trimDockviewCss(): Plugin {
  return {
    name: "quillmoor-trim-dockview-css",
    enforce: "pre",
    transform(code, id) {
      if (!/[\\/]dockview[\\/]dist[\\/]styles[\\/]dockview\.css$/.test(id.split("?")[0]!)) return null;
      return { code: trimCss(code, { keepThemes: DOCK_THEMES_USED }), map: null };
    },
  };
}

export default defineConfig({
  plugins: [react(), trimDockviewCss(), scriptsAfterFirstPaint(), exactOutput()],
  // Relative URLs: the pages are served from the application's own origin and path.
  base: "./",
  server: { host: "127.0.0.1", port: 1420, strictPort: true },
  preview: { host: "127.0.0.1", port: 1420, strictPort: true },
  build: {
    outDir: "../dist",
    emptyOutDir: true,
    sourcemap: false,
    // The first screen's script, the screens past sign-in, the three shell chunks and the
    // panels loaded on demand.
    assetsInlineLimit: 0,
    // One style sheet for the whole page, panels loaded on demand included.
    cssCodeSplit: false,
    chunkSizeWarningLimit: 4096,
    modulePreload: { polyfill: false },
    rolldownOptions: {
      output: {
        // Escaped, the scripts are plain ASCII, which the web view keeps at one byte a
        // character instead of two; the strings they hold are the same characters.
        charset: "ascii",
        entryFileNames: "assets/[name]-[hash].js",
        // The page script's own group keeps its name; every other chunk but the shell's
        // three is a panel loaded on demand.
        chunkFileNames: (chunk) =>
          SHELL_CHUNKS.has(chunk.name) || (chunk.name === "index" && !chunk.isDynamicEntry)
            ? "assets/[name]-[hash].js"
            : chunk.name === "rolldown-runtime"
              ? "assets/runtime-[hash].js"
              : chunk.name === SCREENS_CHUNK
                ? "assets/screens-[hash].js"
                : "assets/panel-[name]-[hash].js",
        // The one style sheet is named after the page script.
        assetFileNames: (asset) =>
          asset.names.some((n) => n.endsWith(".css")) ? "assets/index-[hash][extname]" : "assets/[name]-[hash][extname]",
        // The size and position types stay a chunk of their own even where only the
        // window module uses them, so pages can load them without the window functions.
        // The shell's command and event modules stay in the application script (with the
        // entry) even while no view listens to an event, so the window chunk holds the
        // window module alone and needs no separate runtime chunk. The market paths, shared
        // by the screens and the panels, stay there too, so loading the screens while the
        // first screen is on view fetches no panel chunk.
        codeSplitting: {
          groups: [
            { name: "dpi", test: /[\\/]src[\\/]shell[\\/]dpi\.ts$/ },
            { name: "index", test: /[\\/]src[\\/](main\.tsx|shell[\\/](core|event)\.ts|services[\\/]calls[\\/]market\.ts)$/ },
          ],
        },
      },
    },
  },
  test: {
    environment: "happy-dom",
    include: ["src/**/*.test.{ts,tsx}", "tests/**/*.test.ts", "lint/**/*.test.js"],
    restoreMocks: true,
    // Browser tests share the machine with the native build and each other: bound them
    // generously instead of failing a slow but correct run.
    testTimeout: 120_000,
    hookTimeout: 120_000,
  },
});
