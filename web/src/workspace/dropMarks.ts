// The marks a window shows while a tab from another window hovers over it: the tab strip
// with the line where the tab would go, or the part of a panel it would take.
import type { DockviewApi, DockviewGroupPanel } from "dockview-react";

import { dropDirection, overlayBox, tabLineLeft, type DropDirection } from "./dragGeometry";

const STRIP = ".dv-tabs-and-actions-container";
const CONTENT = ".dv-content-container";
const GROUP = ".dv-groupview";
export const TAB = ".dv-tab";
const STRIP_MARK = "qm-cross-window-drop-target";
const LINE = "qm-cross-window-tab-drop-line";
const OVERLAY = "qm-cross-window-panel-drop";

export interface DropSurface {
  surface: "tabbar" | "panel";
  direction: DropDirection;
  referencePanelId: string | null;
  el: HTMLElement;
}

function groupOfElement(api: DockviewApi, el: Element): DockviewGroupPanel | undefined {
  const groupEl = el.closest(GROUP);
  return groupEl ? api.groups.find((g) => g.element === groupEl) : undefined;
}

function referenceOf(group: DockviewGroupPanel | undefined): string | null {
  return group?.activePanel?.id ?? group?.panels[0]?.id ?? null;
}

/** Where in this page a point lands: a tab strip or a panel's content, with its zone. */
export function dropSurfaceAt(api: DockviewApi, x: number, y: number): DropSurface | null {
  let elements: Element[];
  try {
    elements = document.elementsFromPoint(x, y);
  } catch {
    return null;
  }
  for (const el of elements) {
    if (el.closest(`.${OVERLAY}`)) continue;
    const strip = el.closest<HTMLElement>(STRIP);
    if (strip) return { surface: "tabbar", direction: "within", referencePanelId: referenceOf(groupOfElement(api, strip)), el: strip };
    const content = el.closest<HTMLElement>(CONTENT) ?? (el.matches(GROUP) ? el.querySelector<HTMLElement>(CONTENT) : null);
    if (content) {
      const r = content.getBoundingClientRect();
      if (r.width <= 0 || r.height <= 0) continue;
      const direction = dropDirection((x - r.left) / r.width, (y - r.top) / r.height);
      return { surface: "panel", direction, referencePanelId: referenceOf(groupOfElement(api, content)), el: content };
    }
  }
  return null;
}

export function clearDropMarks(): void {
  for (const el of document.querySelectorAll(`.${STRIP_MARK}`)) el.classList.remove(STRIP_MARK);
  for (const el of document.querySelectorAll(`.${LINE}, .${OVERLAY}`)) el.remove();
}

export function markStrip(strip: HTMLElement, clientX: number | null): void {
  for (const el of document.querySelectorAll(`.${OVERLAY}`)) el.remove();
  for (const el of document.querySelectorAll(`.${STRIP_MARK}`)) {
    if (el !== strip) {
      el.classList.remove(STRIP_MARK);
      el.querySelector(`.${LINE}`)?.remove();
    }
  }
  strip.classList.add(STRIP_MARK);
  const r = strip.getBoundingClientRect();
  const tabs = [...strip.querySelectorAll<HTMLElement>(TAB)]
    .filter((t) => !t.classList.contains("dv-tab--dragging"))
    .map((t) => {
      const b = t.getBoundingClientRect();
      return { left: b.left - r.left, width: b.width };
    });
  const left = tabLineLeft(r.width, tabs, clientX === null ? null : clientX - r.left);
  let line = strip.querySelector<HTMLElement>(`.${LINE}`);
  if (!line) {
    line = document.createElement("div");
    line.className = LINE;
    strip.appendChild(line);
  }
  line.style.left = `${left}px`;
}

export function showOverlay(content: HTMLElement, direction: DropDirection, title: string): void {
  for (const el of document.querySelectorAll(`.${STRIP_MARK}`)) el.classList.remove(STRIP_MARK);
  for (const el of document.querySelectorAll(`.${LINE}`)) el.remove();
  for (const el of document.querySelectorAll<HTMLElement>(`.${OVERLAY}`)) if (el.parentElement !== content) el.remove();
  let overlay = content.querySelector<HTMLElement>(`:scope > .${OVERLAY}`);
  if (!overlay) {
    overlay = document.createElement("div");
    overlay.className = OVERLAY;
    if (getComputedStyle(content).position === "static") content.style.position = "relative";
    content.appendChild(overlay);
  }
  const box = overlayBox(direction);
  Object.assign(overlay.style, {
    position: "absolute",
    left: `${box.left}%`,
    top: `${box.top}%`,
    width: `${box.width}%`,
    height: `${box.height}%`,
  });
  overlay.dataset.direction = direction;
  overlay.textContent = title;
}

/** Marks the surface the tab would land on. */
export function markDropSurface(hit: DropSurface, clientX: number, title: string): void {
  if (hit.surface === "tabbar") markStrip(hit.el, clientX);
  else showOverlay(hit.el, hit.direction, title);
}
