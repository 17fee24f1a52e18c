// Additions to the docking library's own drag and floating groups inside one window:
// window buttons and a live title on floating groups, dropping a tab on a strip's empty
// area, the tab image riding on a nearby strip, and clearing leftover reorder styling.
// They work on the library's rendered elements (dockview 8.6.0, pinned).
import type { DockviewApi, DockviewGroupPanel } from "dockview-react";

const TAB = ".dv-tab";
const CHIP = ".dv-tab-group-chip";
const STRIP = ".dv-tabs-and-actions-container";
const VOID = ".dv-void-container";
const GROUP = ".dv-groupview";
const FLOATING = ".dv-resize-container";
const TITLEBAR = ".dv-floating-titlebar";
const DRAG_IMAGE = ".dv-tab-ghost-drag";
export const OUTSIDE_CLASS = "qm-cross-window-drag-outside";
const RAIL_CLASS = "qm-tab-ghost--rail";

const SHIFT_CLASSES = ["dv-tab--shifting", "dv-tab-group-chip--shifting", "dv-tab--reorder-before", "dv-tab--reorder-after"];
const DRAGGING = ["dv-tab--dragging", "dv-tab-dragging", "dv-tab-group-chip--dragging"];

/** Inline margins, transforms and reorder marks a finished drag leaves on tabs and chips. */
export function clearTabShiftStyles(host: HTMLElement | null | undefined): void {
  if (!host) return;
  for (const el of host.querySelectorAll<HTMLElement>(`${TAB}, ${CHIP}`)) {
    if (DRAGGING.some((c) => el.classList.contains(c))) continue;
    for (const p of ["margin-left", "margin-right", "margin-top", "margin-bottom", "transform", "transition"]) el.style.removeProperty(p);
    el.classList.remove(...SHIFT_CLASSES);
  }
}

/** Coalesces calls into one run per animation frame. */
export function perFrame(run: () => void): { schedule: () => void; cancel: () => void } {
  let handle: number | null = null;
  return {
    schedule: () => {
      if (handle !== null) return;
      handle = requestAnimationFrame(() => {
        handle = null;
        run();
      });
    },
    cancel: () => {
      if (handle !== null) cancelAnimationFrame(handle);
      handle = null;
    },
  };
}

export function floatingTitle(group: Pick<DockviewGroupPanel, "activePanel" | "panels"> | undefined): string {
  if (!group) return "Window";
  const active = group.activePanel?.title;
  if (active) return active;
  const first = group.panels[0]?.title;
  if (first) return first;
  if (group.panels.length > 1) return `${group.panels.length} panels`;
  return "Window";
}

type ChromeBar = HTMLElement & { _qmChromeDispose?: () => void };

function groupOfBar(view: DockviewApi, bar: HTMLElement): DockviewGroupPanel | undefined {
  const container = bar.closest(FLOATING);
  const groupEl = container?.querySelector(GROUP);
  if (!groupEl) return undefined;
  return view.groups.find((g) => g.element === groupEl || groupEl.contains(g.element));
}

function button(cls: string, text: string, label: string): HTMLButtonElement {
  const b = document.createElement("button");
  b.type = "button";
  b.className = `qm-float-btn ${cls}`;
  b.textContent = text;
  b.title = label;
  b.setAttribute("aria-label", label);
  b.addEventListener("pointerdown", (e) => e.stopPropagation());
  b.addEventListener("mousedown", (e) => e.stopPropagation());
  return b;
}

function setMax(b: HTMLButtonElement, maximized: boolean): void {
  b.textContent = maximized ? "❐" : "□";
  b.title = maximized ? "Restore" : "Maximize";
  b.setAttribute("aria-label", b.title);
}

function decorate(view: DockviewApi, bar: ChromeBar): void {
  if (bar.dataset.qmChrome === "1") return;
  bar.dataset.qmChrome = "1";
  const title = document.createElement("span");
  title.className = "qm-float-title";
  const actions = document.createElement("div");
  actions.className = "qm-float-actions";
  const min = button("qm-float-btn-min", "–", "Minimize");
  const max = button("qm-float-btn-max", "□", "Maximize");
  const close = button("qm-float-btn-close", "×", "Close");
  actions.append(min, max, close);
  bar.append(title, actions);

  const container = () => bar.closest<HTMLElement>(FLOATING);
  const group = groupOfBar(view, bar);
  const retitle = () => {
    title.textContent = floatingTitle(groupOfBar(view, bar));
  };
  retitle();
  const subs = group
    ? [group.api.onDidActivePanelChange(retitle), group.model.onDidAddPanel(retitle), group.model.onDidRemovePanel(retitle)]
    : [];
  bar._qmChromeDispose = () => subs.forEach((s) => s.dispose());

  min.addEventListener("click", () => {
    const c = container();
    if (!c) return;
    if (c.classList.toggle("qm-float-minimized")) {
      c.classList.remove("qm-float-maximized");
      setMax(max, false);
    }
  });
  max.addEventListener("click", () => {
    const c = container();
    if (!c) return;
    c.classList.remove("qm-float-minimized");
    setMax(max, c.classList.toggle("qm-float-maximized"));
  });
  close.addEventListener("click", () => {
    const g = groupOfBar(view, bar);
    for (const panel of [...(g?.panels ?? [])]) {
      try {
        view.removePanel(panel);
      } catch {
        // The rest still go.
      }
    }
  });
}

export function installFloatingGroupChrome(view: DockviewApi | null, host: HTMLElement | null): () => void {
  if (!view || !host) return () => undefined;
  const decorateAll = () => {
    for (const bar of host.querySelectorAll<ChromeBar>(TITLEBAR)) decorate(view, bar);
  };
  // Live tables change the tree many times a second; one pass per frame is plenty.
  const pass = perFrame(decorateAll);
  decorateAll();
  const observer = new MutationObserver(pass.schedule);
  observer.observe(host, { childList: true, subtree: true });
  const sub = view.onDidLayoutChange(pass.schedule);
  return () => {
    observer.disconnect();
    sub.dispose();
    pass.cancel();
    for (const bar of host.querySelectorAll<ChromeBar>(TITLEBAR)) {
      bar._qmChromeDispose?.();
      delete bar._qmChromeDispose;
    }
  };
}

function elementsAt(x: number, y: number): Element[] {
  try {
    return document.elementsFromPoint(x, y);
  } catch {
    return [];
  }
}

export function installVoidTabAppend(view: DockviewApi | null): () => void {
  if (!view) return () => undefined;
  let dragged: string | null = null;
  const sub = view.onWillDragPanel((e) => {
    dragged = e.panel.id;
  });
  const onUp = (e: PointerEvent) => {
    const id = dragged;
    if (!id) return;
    const { clientX, clientY } = e;
    setTimeout(() => {
      dragged = null;
      const strips = elementsAt(clientX, clientY)
        .map((el) => el.closest(VOID))
        .filter((el): el is Element => el !== null);
      const strip = strips.find((el) => el.closest(FLOATING)) ?? strips[0];
      if (!strip) return;
      const groupEl = strip.closest(GROUP);
      const group = view.groups.find((g) => g.element === groupEl);
      const panel = view.getPanel(id);
      if (!group || !panel) return;
      if (panel.group === group && group.panels[group.panels.length - 1] === panel) return;
      try {
        panel.api.moveTo({ group, position: "center", index: group.panels.length });
      } catch (error) {
        console.warn("void tab append failed", error);
      }
    }, 0);
  };
  window.addEventListener("pointerup", onUp);
  return () => {
    sub.dispose();
    window.removeEventListener("pointerup", onUp);
  };
}

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
  width: number;
  height: number;
}

/** The strip the tab image snaps to: within 10 px sideways and 14 px up or down, nearest middle. */
export function railStrip(strips: readonly Box[], x: number, y: number): number {
  let best = -1;
  let distance = Infinity;
  strips.forEach((r, i) => {
    if (r.width <= 0 || r.height <= 0) return;
    if (x < r.left - 10 || x > r.right + 10 || y < r.top - 14 || y > r.bottom + 14) return;
    const d = Math.abs(y - (r.top + r.height / 2));
    if (d < distance) {
      distance = d;
      best = i;
    }
  });
  return best;
}

/** Where the image goes on the strip. */
export function railPosition(
  strip: Box,
  imageWidth: number,
  imageHeight: number,
  currentX: number | null,
  pointerX: number,
): { x: number; y: number } {
  const w = imageWidth > 0 ? imageWidth : 120;
  let x = currentX ?? pointerX - 30;
  const lo = strip.left - 0.35 * w;
  const hi = strip.right - 0.65 * w;
  if (lo <= hi) x = Math.min(hi, Math.max(lo, x));
  return { x, y: strip.top + (strip.height - imageHeight) / 2 };
}

function translateX(el: HTMLElement): number | null {
  const m = /translate(?:3d)?\(\s*(-?[\d.]+)px/.exec(el.style.transform);
  return m ? Number(m[1]) : null;
}

export function installTabRailGhost(host: HTMLElement | null): () => void {
  if (!host) return () => undefined;
  let pointer = { x: 0, y: 0 };
  const check = () => {
    if (document.documentElement.classList.contains(OUTSIDE_CLASS)) return;
    const image = document.querySelector<HTMLElement>(DRAG_IMAGE);
    if (!image) return;
    const strips = [...host.querySelectorAll<HTMLElement>(STRIP)];
    const boxes = strips.map((s) => s.getBoundingClientRect());
    const i = railStrip(boxes, pointer.x, pointer.y);
    if (i < 0) {
      image.classList.remove(RAIL_CLASS);
      return;
    }
    const r = image.getBoundingClientRect();
    const { x, y } = railPosition(boxes[i]!, r.width, r.height, translateX(image), pointer.x);
    image.style.transform = `translate3d(${x}px, ${y}px, 0)`;
    image.classList.add(RAIL_CLASS);
  };
  const frame = perFrame(check);
  const onMove = (e: PointerEvent) => {
    if (!document.querySelector(DRAG_IMAGE)) return;
    pointer = { x: e.clientX, y: e.clientY };
    frame.schedule();
  };
  const onEnd = () => {
    frame.cancel();
    for (const el of document.querySelectorAll(DRAG_IMAGE)) el.classList.remove(RAIL_CLASS);
  };
  window.addEventListener("pointermove", onMove, true);
  window.addEventListener("pointerup", onEnd, true);
  window.addEventListener("pointercancel", onEnd, true);
  return () => {
    onEnd();
    window.removeEventListener("pointermove", onMove, true);
    window.removeEventListener("pointerup", onEnd, true);
    window.removeEventListener("pointercancel", onEnd, true);
  };
}
