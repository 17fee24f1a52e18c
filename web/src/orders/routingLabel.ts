// The header line of the Bunch, Change and Cancel Order windows: the mode's own, else
// whether orders go live.
export function routingLabel(fixed: string | null, liveEnabled: boolean): string {
  return fixed ?? (liveEnabled ? "Live routing enabled" : "Simulation");
}

export const MARKETS = ["REG", "FUT", "ODL", "IDX"] as const;

/** The market choices, keeping a current value that is not one of them selectable. */
export function marketChoices(current: string): string[] {
  return (MARKETS as readonly string[]).includes(current) || current === "" ? [...MARKETS] : [...MARKETS, current];
}
