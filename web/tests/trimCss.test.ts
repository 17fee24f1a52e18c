// @vitest-environment node
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";

import postcss from "postcss";
import { describe, expect, it } from "vitest";

import { workspaceTheme } from "../src/workspace/catalog";
import { DOCK_THEMES_USED, trimCss } from "./trimCss";

const keep = { keepThemes: ["dockview-theme-ours"] };
const squash = (css: string) => css.replace(/\s+/g, " ").trim();

describe("trimming the docking style sheet", () => {
  it.each([
    ["a base rule stays", ".dv-tab { color: red; }", ".dv-tab { color: red; }"],
    ["the used theme stays", ".dockview-theme-ours .dv-tab { color: red; }", ".dockview-theme-ours .dv-tab { color: red; }"],
    ["another theme goes", ".dockview-theme-abyss .dv-tab { color: red; }", ""],
    ["a theme whose name starts like ours goes", ".dockview-theme-ours-spaced .dv-tab { color: red; }", ""],
    ["a shared rule keeps only its used selectors", ".dockview-theme-abyss .dv-tab, .dv-tab { color: red; }", ".dv-tab { color: red; }"],
    ["an at-rule emptied by the trim goes", "@media (hover: none) { .dockview-theme-nord .dv-tab { color: red; } }", ""],
    [
      "an at-rule with a base rule stays",
      "@media (hover: none) { .dv-tab { x: 1; } .dockview-theme-nord a { y: 2; } }",
      "@media (hover: none) { .dv-tab { x: 1; } }",
    ],
    [
      "key frames stay",
      "@keyframes dv-fade { from { opacity: 0; } to { opacity: 1; } }",
      "@keyframes dv-fade { from { opacity: 0; } to { opacity: 1; } }",
    ],
  ])("%s", (_name, css, expected) => {
    expect(squash(trimCss(css, keep))).toBe(expected);
  });

  it("keeps every rule of the library's own file but those of the themes the page does not use", () => {
    const file = createRequire(import.meta.url).resolve("dockview/dist/styles/dockview.css");
    const css = readFileSync(file, "utf8");
    const selectors = (text: string) => {
      const out: string[] = [];
      postcss.parse(text).walkRules((r) => void out.push(...r.selectors));
      return out;
    };
    const isOtherTheme = (s: string) =>
      (s.match(/\.dockview-theme-[\w-]+/g) ?? []).some((t) => !DOCK_THEMES_USED.includes(t.slice(1) as never));
    const trimmed = trimCss(css, { keepThemes: DOCK_THEMES_USED });
    expect(selectors(trimmed)).toEqual(selectors(css).filter((s) => !isOtherTheme(s)));
    expect(trimmed.length).toBeLessThan(css.length / 2);
  });

  it("keeps the theme the workspace draws with", () => {
    expect(DOCK_THEMES_USED).toContain(workspaceTheme.className);
  });
});
