// Keeps in-app floating groups inside the workspace: placed and sized to fit when they
// open, when a saved layout brings them back and when the window shrinks. The library
// keeps only part of a group in view and never shrinks one, so a 720 × 560 panel in a
// small window would run past its bottom edge.
import { DockviewComponent, type DockviewApi, type IDockviewPanel } from "dockview-react";

import { DEFAULT_FLOAT_HEIGHT, DEFAULT_FLOAT_WIDTH } from "./catalog";

/** A floating group's box as the library gives it: anchored to one horizontal and one vertical edge. */
export interface FloatBox {
  left?: number;
  right?: number;
  top?: number;
  bottom?: number;
  width?: number;
  height?: number;
}

export interface FloatRect {
  left: number;
  top: number;
  width: number;
  height: number;
}

function usable(value: number | undefined, fallback: number): number {
  return typeof value === "number" && Number.isFinite(value) && value > 0 ? value : fallback;
}

function offset(value: number | undefined): number | undefined {
  return typeof value === "number" && Number.isFinite(value) ? value : undefined;
}

function within(value: number, max: number): number {
  return Math.min(Math.max(0, max), Math.max(0, value));
}

/**
 * The box moved and shrunk so that it lies wholly inside an area of the given size
 * (the docking view), keeping the edge it is anchored to where it can. Null while the
 * area has no size yet (before the first layout), when nothing can be decided.
 */
export function fitFloatingBox(box: FloatBox, area: { width: number; height: number }): FloatRect | null {
  if (!(area.width > 0) || !(area.height > 0)) return null;
  // Whole pixels, never past a fractional edge.
  const width = Math.min(Math.round(usable(box.width, DEFAULT_FLOAT_WIDTH)), Math.floor(area.width));
  const height = Math.min(Math.round(usable(box.height, DEFAULT_FLOAT_HEIGHT)), Math.floor(area.height));
  const right = offset(box.right);
  const bottom = offset(box.bottom);
  const left = offset(box.left) ?? (right !== undefined ? area.width - right - width : 0);
  const top = offset(box.top) ?? (bottom !== undefined ? area.height - bottom - height : 0);
  return {
    left: Math.round(within(left, Math.floor(area.width) - width)),
    top: Math.round(within(top, Math.floor(area.height) - height)),
    width,
    height,
  };
}

/** True when the box already lies where `fitFloatingBox` would put it. */
function fits(box: FloatBox, fit: FloatRect, area: { width: number; height: number }): boolean {
  const width = box.width ?? 0;
  const height = box.height ?? 0;
  const left = box.left ?? area.width - (box.right ?? 0) - width;
  const top = box.top ?? area.height - (box.bottom ?? 0) - height;
  return [left - fit.left, top - fit.top, width - fit.width, height - fit.height].every((d) => Math.abs(d) <= 0.5);
}

/** Adds a floating group for the panel at the place asked for, fitted to the docking view. */
export function addFloatingGroupInside(view: DockviewApi, panel: IDockviewPanel, box: FloatRect): void {
  const fit = fitFloatingBox(box, view) ?? box;
  view.addFloatingGroup(panel, { position: { left: fit.left, top: fit.top }, width: fit.width, height: fit.height });
}

// The api keeps its component private; its floating windows and their `position` are
// the library's own way to move one (dockview 8.6.0, pinned).
function floatingWindows(view: DockviewApi): DockviewComponent["floatingGroups"] {
  const component: unknown = Reflect.get(view, "component");
  return component instanceof DockviewComponent ? component.floatingGroups : [];
}

function px(text: string): number | undefined {
  const n = Number.parseFloat(text);
  return Number.isFinite(n) ? n : undefined;
}

/** Moves and shrinks every floating group of the view that does not lie inside it. */
export function fitFloatingGroups(view: DockviewApi | null): void {
  if (!view) return;
  const area = { width: view.width, height: view.height };
  for (const floating of floatingWindows(view)) {
    const el = floating.overlay.element;
    // A maximised group already covers the view; a minimised one keeps its real size in
    // its style while drawn as a title bar, and that size is what must fit.
    if (el.classList.contains("qm-float-maximized")) continue;
    const anchored = floating.overlay.toJSON();
    const box: FloatBox = { ...anchored, width: px(el.style.width) ?? anchored.width, height: px(el.style.height) ?? anchored.height };
    const fit = fitFloatingBox(box, area);
    if (!fit) return;
    if (!fits(box, fit, area)) floating.position(fit);
  }
}
