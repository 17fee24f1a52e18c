// Where panels land in a docking view: the default layout, the right-dock rules for the
// two depth panels and docking a floating panel back into the grid.
import type { DockviewApi, DockviewGroupPanel, IDockviewPanel } from "dockview-react";

import { RIGHT_DOCK_WIDTH, getPanelDefinition, isRightDockPanel } from "./catalog";

const DEFAULT_MAIN = ["market-watch", "trade-log", "outstanding-log", "activity-log", "scrip-browse"];
const MESSAGE_HEIGHT = 180;

function entry(id: string): { id: string; component: string; title: string } {
  const def = getPanelDefinition(id);
  return { id, component: def?.component ?? id, title: def?.title ?? id };
}

export function isFloating(panel: IDockviewPanel): boolean {
  return panel.group?.api.location.type === "floating";
}

/** Builds the default layout on an empty view. */
export function buildDefaultLayout(view: DockviewApi): void {
  const [first, ...rest] = DEFAULT_MAIN;
  const watch = view.addPanel(entry(first!));
  for (const id of rest) view.addPanel({ ...entry(id), position: { referencePanel: watch, direction: "within" } });
  const depth = view.addPanel({
    ...entry("market-depth-order"),
    position: { referenceGroup: watch.group, direction: "right" },
    initialWidth: RIGHT_DOCK_WIDTH,
  });
  view.addPanel({ ...entry("market-depth-price"), position: { referencePanel: depth, direction: "within" } });
  view.addPanel({
    ...entry("message-window"),
    position: { referenceGroup: watch.group, direction: "below" },
    initialHeight: MESSAGE_HEIGHT,
  });
  watch.api.setActive();
}

function groupRight(group: DockviewGroupPanel | undefined): number | null {
  const el = group?.element;
  if (!el || !el.isConnected) return null;
  const rect = el.getBoundingClientRect();
  if (rect.width === 0 && rect.height === 0) return null;
  return rect.right;
}

/** The main panel whose group reaches furthest right on screen. */
export function rightmostMainPanel(view: DockviewApi): IDockviewPanel | undefined {
  let best: IDockviewPanel | undefined;
  let bestRight = -Infinity;
  for (const panel of view.panels) {
    if (isRightDockPanel(panel.id)) continue;
    const right = groupRight(panel.group);
    if (right === null) continue;
    if (right > bestRight) {
      best = panel;
      bestRight = right;
    }
  }
  if (best) return best;
  return view.getPanel("market-watch") ?? view.panels.find((p) => !isRightDockPanel(p.id)) ?? view.panels[0];
}

export function openRightDockPanel(view: DockviewApi, id: string, opts: { component: string; title: string }): void {
  if (!isRightDockPanel(id)) throw new Error(`Not a right-dock panel: ${id}`);
  const existing = view.getPanel(id);
  if (existing) {
    if (isFloating(existing)) dockFloatingPanel(view, id);
    else existing.api.setActive();
    return;
  }
  const base = { id, component: opts.component, title: opts.title };
  const sibling = view.panels.find((p) => isRightDockPanel(p.id));
  if (sibling) {
    view.addPanel({ ...base, position: { referenceGroup: sibling.group, direction: "within" } });
    return;
  }
  const main = rightmostMainPanel(view);
  if (main) {
    view.addPanel({ ...base, position: { referenceGroup: main.group, direction: "right" }, initialWidth: RIGHT_DOCK_WIDTH });
    return;
  }
  view.addPanel(base);
}

/** Moves a panel out of an in-app floating group into the grid; false when it is not there. */
export function dockFloatingPanel(view: DockviewApi, id: string): boolean {
  const panel = view.getPanel(id);
  if (!panel) return false;
  if (!isFloating(panel)) {
    panel.api.setActive();
    return true;
  }
  const own = panel.group;
  if (isRightDockPanel(id)) {
    const sibling = view.panels.find((p) => p.id !== id && isRightDockPanel(p.id) && !isFloating(p));
    if (sibling) {
      panel.api.moveTo({ group: sibling.group, position: "center" });
      panel.api.setActive();
      return true;
    }
    const main = rightmostMainPanel(view);
    if (main && main.id !== id && main.group && !isFloating(main)) {
      panel.api.moveTo({ group: main.group, position: "right" });
      panel.api.setActive();
      return true;
    }
  }
  const target = view.groups.find((g) => g !== own && g.api.location.type === "grid");
  if (target) {
    panel.api.moveTo({ group: target, position: "center" });
  } else {
    const fresh = view.addGroup();
    panel.api.moveTo({ group: fresh, position: "center" });
  }
  panel.api.setActive();
  return true;
}
