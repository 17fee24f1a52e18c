// Keeps every group's active tab scrolled into its tab strip. The library scrolls only
// when a tab becomes active, measuring it before its title has rendered, so a new tab
// in a crowded group ends up behind the overflow button; widths change again when the
// window resizes or a layout comes back.
import type { DockviewApi } from "dockview-react";

import { perFrame } from "./chrome";

const STRIP = ".dv-tabs-container";
const TAB = ".dv-tab";
const ACTIVE_TAB = ".dv-tab.dv-active-tab";

/**
 * The scroll offset that shows an item of a strip: unchanged when it is in view, else
 * the least move that brings it in; an item wider than the view shows from its start.
 * Offsets and positions are along the strip's content.
 */
export function revealScroll(scroll: number, viewSize: number, itemStart: number, itemSize: number): number {
  if (itemStart < scroll || itemSize >= viewSize) return Math.max(0, itemStart);
  if (itemStart + itemSize > scroll + viewSize) return itemStart + itemSize - viewSize;
  return scroll;
}

/** Scrolls the group's tab strip so that its active tab lies inside it. */
export function revealActiveTab(groupElement: Element): void {
  const strip = groupElement.querySelector<HTMLElement>(STRIP);
  const tab = strip?.querySelector<HTMLElement>(`:scope > ${ACTIVE_TAB}`);
  if (!strip || !tab || strip.clientWidth <= 0) return;
  const box = strip.getBoundingClientRect();
  const rect = tab.getBoundingClientRect();
  const start = rect.left - box.left - strip.clientLeft + strip.scrollLeft;
  const next = revealScroll(strip.scrollLeft, strip.clientWidth, start, rect.width);
  if (Math.abs(next - strip.scrollLeft) < 1) return;
  strip.scrollLeft = next;
  // The library keeps its own copy of the offset, taken from scroll events, and writes
  // it back on its next restyle: hand it the new offset now, before that can happen.
  strip.dispatchEvent(new Event("scroll"));
}

/**
 * Reveals the active tab of every group after each change that can hide it: activation
 * by any means, added, moved or removed panels, a restored layout, and any change of a
 * tab's or a strip's size (a title rendering, the window resizing).
 */
export function installActiveTabReveal(view: DockviewApi | null): () => void {
  if (!view) return () => undefined;
  const revealAll = () => {
    for (const group of view.groups) revealActiveTab(group.element);
  };
  const sizes = new ResizeObserver(revealAll);
  const watch = () => {
    sizes.disconnect();
    for (const group of view.groups) {
      for (const el of group.element.querySelectorAll(`${STRIP}, ${STRIP} > ${TAB}`)) sizes.observe(el);
    }
  };
  const pass = perFrame(() => {
    watch();
    revealAll();
  });
  const subs = [
    view.onDidActivePanelChange(pass.schedule),
    view.onDidActiveGroupChange(pass.schedule),
    view.onDidAddPanel(pass.schedule),
    view.onDidRemovePanel(pass.schedule),
    view.onDidMovePanel(pass.schedule),
    view.onDidLayoutChange(pass.schedule),
    view.onDidAddGroup(pass.schedule),
  ];
  pass.schedule();
  return () => {
    subs.forEach((s) => s.dispose());
    pass.cancel();
    sizes.disconnect();
  };
}
