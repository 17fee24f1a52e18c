// The header line of the Bunch, Change and Cancel Order windows.
export function routingLabel(demoMode: boolean, liveEnabled: boolean): string {
  if (!demoMode && liveEnabled) return "Live routing enabled";
  return demoMode ? "Design mode" : "Simulation";
}

export const MARKETS = ["REG", "FUT", "ODL", "IDX"] as const;

/** The market choices, keeping a current value that is not one of them selectable. */
export function marketChoices(current: string): string[] {
  return (MARKETS as readonly string[]).includes(current) || current === "" ? [...MARKETS] : [...MARKETS, current];
}
