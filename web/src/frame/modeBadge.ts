export interface ModeBadge {
  text: string;
  tone: "demo" | "live" | "ok";
}

export function workspaceModeBadge(s: { demoMode: boolean; liveEnabled: boolean; tradable: boolean; uatMode: boolean }): ModeBadge {
  if (s.demoMode) return { text: "Design mode", tone: "demo" };
  if (s.uatMode) return { text: "UAT trading", tone: "live" };
  if (s.tradable || s.liveEnabled) return { text: "Trading enabled", tone: "live" };
  return { text: "Connected", tone: "ok" };
}

/** The footer's dots: green for good news, gold for anything that needs a look. */
export function footerDotTone(tone: unknown): "ok" | "warn" | "demo" {
  if (tone === "ok" || tone === "live") return "ok";
  if (tone === "warn" || tone === "pending" || tone === "bad") return "warn";
  return "demo";
}
