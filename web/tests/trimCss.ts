// Build-time trimming of the docking library's style sheet: it ships a dozen colour themes
// (and a pane view) the page never uses, most of its size. Rules are dropped only when
// every selector of the rule names an unused theme class or an unused component.
import postcss, { type Root } from "postcss";

export interface TrimOptions {
  /** Theme classes the page uses ("dockview-theme-<name>"); every other theme goes. */
  keepThemes: readonly string[];
  /** Class prefixes of components the page never draws. */
  dropPrefixes?: readonly string[];
}

/** The theme classes the page's docking views use. */
export const DOCK_THEMES_USED = ["dockview-theme-quillmoor"] as const;

const THEME_CLASS = /\.dockview-theme-[\w-]+/g;

function unused(selector: string, options: TrimOptions): boolean {
  const themes = selector.match(THEME_CLASS) ?? [];
  if (themes.some((t) => !options.keepThemes.includes(t.slice(1)))) return true;
  return (options.dropPrefixes ?? []).some((p) => new RegExp(`\\.${p}(?![\\w-])|\\.${p}-`).test(selector));
}

/** The style sheet without the rules no page element can match. */
export function trimCss(css: string, options: TrimOptions): string {
  const root: Root = postcss.parse(css);
  root.walkRules((rule) => {
    if (rule.parent?.type === "atrule" && /keyframes$/i.test((rule.parent as { name: string }).name)) return;
    const kept = rule.selectors.filter((s) => !unused(s, options));
    if (kept.length === 0) rule.remove();
    else if (kept.length !== rule.selectors.length) rule.selectors = kept;
  });
  // At-rules left without any rule inside.
  root.walkAtRules((at) => {
    if (at.nodes && at.nodes.length === 0) at.remove();
  });
  return root.toString();
}
