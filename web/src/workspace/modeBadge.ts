import type { ModeBadge } from "../services";

export type { ModeBadge };

/** The mode's own badge, else the engine's trading state. */
export function workspaceModeBadge(fixed: ModeBadge | null, s: { liveEnabled: boolean; tradable: boolean }): ModeBadge {
  if (fixed) return fixed;
  if (s.tradable || s.liveEnabled) return { text: "Trading enabled", tone: "live" };
  return { text: "Connected", tone: "ok" };
}

/** The footer's dots: green for good news, gold for anything that needs a look. */
export function footerDotTone(tone: unknown): "ok" | "warn" | "demo" {
  if (tone === "ok" || tone === "live") return "ok";
  if (tone === "warn" || tone === "pending" || tone === "bad") return "warn";
  return "demo";
}
