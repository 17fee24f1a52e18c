// Small helpers of the toolbar panels: today's date, the sign class of a figure and the
// opener of a catalog panel in a window of its own.
import { shownSign } from "../format";
import { DEFAULT_FLOAT_HEIGHT, DEFAULT_FLOAT_WIDTH, getPanelDefinition } from "../workspace/catalog";
import { requestPanelDock, sessionSnapshot, undockPanel, type SnapshotSource } from "../workspace/undocked";

/** Today's local date as YYYY-MM-DD. */
export function todayIso(now: Date = new Date()): string {
  const y = String(now.getFullYear()).padStart(4, "0");
  const m = String(now.getMonth() + 1).padStart(2, "0");
  const d = String(now.getDate()).padStart(2, "0");
  return `${y}-${m}-${d}`;
}

/** "cell-up" above 0, "cell-down" below (as shown with two decimals), "" for 0 and for anything that is not a number. */
export function signClass(value: unknown): string {
  const sign = shownSign(value, 2);
  return sign > 0 ? "cell-up" : sign < 0 ? "cell-down" : "";
}

/**
 * Opens a catalog panel in a window of its own. Where this page cannot open one, the
 * panel is handed to the main workspace instead, so the user still gets it. Ids the
 * catalog does not know open nothing.
 */
export async function openPanelWindow(panelId: string, state?: SnapshotSource | null): Promise<void> {
  const def = getPanelDefinition(panelId);
  if (!def) return;
  const result = await undockPanel({
    panelId,
    title: def.title,
    component: def.component,
    payload: sessionSnapshot(state ?? {}),
    width: def.floatWidth ?? DEFAULT_FLOAT_WIDTH,
    height: def.floatHeight ?? DEFAULT_FLOAT_HEIGHT,
    forceNew: def.floatDedicated === true,
  });
  if (result.mode !== "os") requestPanelDock(panelId);
}
