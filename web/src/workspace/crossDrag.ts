// Dragging a tab from one window of the application onto another. The source finds the
// window under the cursor from the windows' screen rectangles and tells the others
// through storage; the window under the cursor marks where the tab would land and writes
// that down; on release the source moves the panel.
import type { DockviewApi, DockviewGroupPanel } from "dockview-react";

import { currentLabel, isInShell, loadWindowApi } from "../shell";
import { readLocal, removeLocal, writeLocal } from "../services/storage";
import { getPanelDefinition } from "./catalog";
import { dockFloatingPanel } from "./layoutRules";
import { attachPanelToFloatGroup, requestPanelDock, sessionSnapshot } from "./undocked";
import { clearTabShiftStyles, OUTSIDE_CLASS } from "./chrome";
import {
  dropDirection,
  hitTestWindows,
  isOutsidePage,
  overlayBox,
  screenToClient,
  tabLineLeft,
  type DropDirection,
  type TabDragTarget,
  type WindowRect,
} from "./dragGeometry";
import { createGhostMover } from "./ghost";
import {
  groupLabel,
  groupTitle,
  newDragSessionId,
  normalisePanels,
  readFloatRecord,
  readJson,
  updateFloatGroupRecord,
  withPanelLast,
  writeJson,
} from "./records";

export const DRAG_SESSION_KEY = "quillmoor.crossWindowTabDragSession";
export const HOVER_KEY = "quillmoor.crossWindowTabHover";
export const HOVER_EVENT = "quillmoor:cross-window-tab-hover";
export const DROP_ZONE_KEY = "quillmoor.crossWindowDropZone";

const TICK_MS = 40;
const EARLY_MS = 100;
const LIST_CACHE_MS = 160;
const CLEANUPS_MS = [60, 200];
const REDOCK_MS = 40;

const STRIP = ".dv-tabs-and-actions-container";
const CONTENT = ".dv-content-container";
const GROUP = ".dv-groupview";
const TAB = ".dv-tab";
const DRAG_IMAGE = ".dv-tab-ghost-drag";
const STRIP_MARK = "qm-cross-window-drop-target";
const LINE = "qm-cross-window-tab-drop-line";
const OVERLAY = "qm-cross-window-panel-drop";

export interface TabDragHover {
  targetLabel: string | null;
  allowed: boolean;
  screenX: number | null;
  screenY: number | null;
  title: string | null;
  epoch: number | null;
  sessionId: string | null;
  at: number;
  clear: boolean;
}

export interface DropZone {
  targetLabel: string;
  surface: "tabbar" | "panel";
  direction: DropDirection;
  referencePanelId: string | null;
  at: number;
}

export interface CrossDragOptions {
  api: DockviewApi | null;
  role: "main" | "group";
  groupId?: string | null;
  host: HTMLElement;
  getSessionPayload: () => unknown;
}

interface DragState {
  panelId: string;
  title: string;
  width: number;
  epoch: number;
  sessionId: string;
  pointerId: number | null;
  tab: Element | null;
  startedAt: number;
  last: { x: number; y: number } | null;
}

function readDropZone(): DropZone | null {
  const v = readJson(DROP_ZONE_KEY);
  return v && typeof v === "object" && typeof (v as DropZone).targetLabel === "string" ? (v as DropZone) : null;
}

function publishHover(record: TabDragHover): void {
  writeJson(HOVER_KEY, record);
  try {
    window.dispatchEvent(new CustomEvent(HOVER_EVENT, { detail: record }));
  } catch {
    // No window to signal in.
  }
}

const cleared = (epoch: number | null, sessionId: string | null): TabDragHover => ({
  targetLabel: null,
  allowed: false,
  screenX: null,
  screenY: null,
  title: null,
  epoch,
  sessionId,
  at: Date.now(),
  clear: true,
});

function groupOfElement(api: DockviewApi, el: Element): DockviewGroupPanel | undefined {
  const groupEl = el.closest(GROUP);
  return groupEl ? api.groups.find((g) => g.element === groupEl) : undefined;
}

function referenceOf(group: DockviewGroupPanel | undefined): string | null {
  return group?.activePanel?.id ?? group?.panels[0]?.id ?? null;
}

/** Where in this page a point lands: a tab strip or a panel's content, with its zone. */
function dropSurfaceAt(
  api: DockviewApi,
  x: number,
  y: number,
): { surface: "tabbar" | "panel"; direction: DropDirection; referencePanelId: string | null; el: HTMLElement } | null {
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

function clearIndications(): void {
  for (const el of document.querySelectorAll(`.${STRIP_MARK}`)) el.classList.remove(STRIP_MARK);
  for (const el of document.querySelectorAll(`.${LINE}, .${OVERLAY}`)) el.remove();
}

function markStrip(strip: HTMLElement, clientX: number | null): void {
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

function showOverlay(content: HTMLElement, direction: DropDirection, title: string): void {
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

export function installCrossWindowTabDrag(options: CrossDragOptions): () => void {
  const { api, role, host, getSessionPayload } = options;
  if (!api || !isInShell()) return () => undefined;
  let ownLabel = role === "main" ? "main" : groupLabel(options.groupId ?? "unknown");
  ownLabel = currentLabel() ?? ownLabel;

  let disposed = false;
  let active = true;
  let epoch = 0;
  let drag: DragState | null = null;
  let tickTimer: ReturnType<typeof setTimeout> | null = null;
  let lastKey: string | null = null;
  let cache: { at: number; list: WindowRect[] } | null = null;
  const timers = new Set<ReturnType<typeof setTimeout>>();
  const ghost = createGhostMover(() => epoch);

  const later = (ms: number, fn: () => void) => {
    const t = setTimeout(() => {
      timers.delete(t);
      fn();
    }, ms);
    timers.add(t);
  };

  const win = async () => (await loadWindowApi()).getCurrentWindow();
  const cursorPosition = async () => (await loadWindowApi()).cursorPosition();
  const setCursor = (icon: string) => {
    void win()
      .then((w) => w.setCursorIcon(icon))
      .catch(() => undefined);
  };

  const listDropWindows = async (): Promise<WindowRect[]> => {
    if (cache && Date.now() - cache.at < LIST_CACHE_MS) return cache.list;
    const { Window } = await loadWindowApi();
    const all = await Window.getAll();
    const list: WindowRect[] = [];
    for (const w of all) {
      const isGroup = w.label.startsWith("group-");
      if (w.label !== "main" && !isGroup) continue;
      try {
        if (!(await w.isVisible()) || (await w.isMinimized())) continue;
        const pos = await w.outerPosition();
        const size = await w.outerSize();
        list.push({
          label: w.label,
          kind: isGroup ? "group" : "main",
          groupId: isGroup ? w.label.slice("group-".length) : null,
          left: pos.x,
          top: pos.y,
          right: pos.x + size.width,
          bottom: pos.y + size.height,
        });
      } catch {
        // A window that cannot be measured is no target.
      }
    }
    cache = { at: Date.now(), list };
    return list;
  };

  const targetAtCursor = async (): Promise<{ target: TabDragTarget; cursor: { x: number; y: number } }> => {
    const cursor = await cursorPosition();
    const list = await listDropWindows();
    return { target: hitTestWindows(list, cursor.x, cursor.y, ownLabel), cursor };
  };

  const outside = (p: { x: number; y: number } | null) =>
    p !== null && isOutsidePage(p.x, p.y, document.documentElement.clientWidth, document.documentElement.clientHeight);

  const setImageHidden = (hidden: boolean) => {
    document.documentElement.classList.toggle(OUTSIDE_CLASS, hidden);
    for (const el of document.querySelectorAll<HTMLElement>(DRAG_IMAGE)) el.style.opacity = hidden ? "0" : "";
  };

  const tick = async () => {
    tickTimer = null;
    const d = drag;
    if (!d) {
      ghost.hide();
      return;
    }
    let found;
    try {
      found = await targetAtCursor();
    } catch {
      return;
    }
    if (drag !== d || epoch !== d.epoch) return;
    const { target, cursor } = found;
    const key = `${target.kind}|${target.label}|${target.allowed}`;
    if (key !== lastKey) {
      lastKey = key;
      if (target.allowed) {
        publishHover({
          targetLabel: target.label,
          allowed: true,
          screenX: cursor.x,
          screenY: cursor.y,
          title: d.title,
          epoch: d.epoch,
          sessionId: d.sessionId,
          at: Date.now(),
          clear: false,
        });
        setCursor("copy");
      } else {
        publishHover(cleared(d.epoch, d.sessionId));
        clearIndications();
        if (readDropZone()?.targetLabel === ownLabel) removeLocal(DROP_ZONE_KEY);
        setCursor(target.kind === "self" ? "grabbing" : "notAllowed");
      }
    } else if (target.allowed) {
      publishHover({
        targetLabel: target.label,
        allowed: true,
        screenX: cursor.x,
        screenY: cursor.y,
        title: d.title,
        epoch: d.epoch,
        sessionId: d.sessionId,
        at: Date.now(),
        clear: false,
      });
    }
    if (outside(d.last) || target.kind !== "self") {
      setImageHidden(true);
      ghost.move(cursor.x, cursor.y, d.title, d.width, d.epoch);
      // Over another window of this program the pointer's moves go to that window, so the
      // cursor is followed from the shell's global position until it comes back.
      scheduleTick();
    } else {
      setImageHidden(false);
      ghost.hide();
    }
  };

  const scheduleTick = () => {
    if (tickTimer !== null) return;
    tickTimer = setTimeout(() => void tick(), TICK_MS);
  };

  const endSession = (sessionId: string | null) => {
    const stored = readLocal(DRAG_SESSION_KEY);
    if (stored && sessionId && stored !== sessionId) return;
    removeLocal(DRAG_SESSION_KEY);
    publishHover(cleared(null, null));
    removeLocal(DROP_ZONE_KEY);
  };

  const cleanUp = () => {
    clearIndications();
    setImageHidden(false);
    ghost.hide();
  };

  const endDrag = () => {
    const d = drag;
    epoch += 1;
    drag = null;
    if (tickTimer !== null) clearTimeout(tickTimer);
    tickTimer = null;
    lastKey = null;
    if (d?.tab && d.pointerId !== null) {
      try {
        (d.tab as HTMLElement).releasePointerCapture(d.pointerId);
      } catch {
        // Already released.
      }
    }
    const sessionId = d?.sessionId ?? null;
    endSession(sessionId);
    cleanUp();
    setCursor("default");
    const endedAt = epoch;
    for (const ms of CLEANUPS_MS) {
      later(ms, () => {
        if (epoch !== endedAt || drag) return;
        endSession(sessionId);
        cleanUp();
      });
    }
  };

  const drop = async (
    target: TabDragTarget,
    zone: DropZone | null,
    panelId: string,
    cursor: { x: number; y: number },
  ): Promise<boolean> => {
    const panel = api.getPanel(panelId);
    const def = getPanelDefinition(panelId);
    const moved = { id: panelId, title: panel?.title || def?.title || panelId, component: def?.component ?? panelId };
    const payload = getSessionPayload();
    const fromZone = zone && zone.targetLabel === target.label ? zone : null;
    const removeHere = () => {
      const p = api.getPanel(panelId);
      if (!p) return;
      try {
        api.removePanel(p);
      } catch {
        try {
          p.api.close();
        } catch {
          // Gone already.
        }
      }
    };
    const { Window } = await loadWindowApi();
    if (target.kind === "group" && target.groupId) {
      const label = groupLabel(target.groupId);
      const panels = withPanelLast(normalisePanels(readFloatRecord(label)?.panels), moved);
      updateFloatGroupRecord(target.groupId, {
        ...sessionSnapshot((payload ?? {}) as Record<string, unknown>),
        panels,
        activePanelId: moved.id,
        title: groupTitle(panels),
      });
      attachPanelToFloatGroup(target.groupId, moved);
      removeHere();
      await (await Window.getByLabel(label))?.setFocus().catch(() => undefined);
      return true;
    }
    if (target.kind === "main" && role === "group") {
      requestPanelDock(panelId, {
        referencePanelId: fromZone?.referencePanelId ?? null,
        direction: fromZone?.direction ?? "within",
        screenX: cursor.x,
        screenY: cursor.y,
      });
      removeHere();
      await (await Window.getByLabel("main"))?.setFocus().catch(() => undefined);
      return true;
    }
    return false;
  };

  const onRelease = (e: PointerEvent) => {
    const d = drag;
    if (!d || (d.pointerId !== null && e.pointerId !== d.pointerId)) return;
    const releasedOutside = isOutsidePage(
      e.clientX,
      e.clientY,
      document.documentElement.clientWidth,
      document.documentElement.clientHeight,
    );
    const zone = readDropZone();
    const panelId = d.panelId;
    endDrag();
    setTimeout(() => {
      if (disposed) return;
      void (async () => {
        let dropped = false;
        if (releasedOutside) {
          try {
            const { target, cursor } = await targetAtCursor();
            if (target.allowed) dropped = await drop(target, zone, panelId, cursor);
          } catch (error) {
            console.warn("cross-window tab drop failed", error);
          }
        }
        // A tab let go over the desktop may have become a floating group: back to the grid.
        if (role === "main" && !dropped && releasedOutside) {
          later(REDOCK_MS, () => {
            dockFloatingPanel(api, panelId);
            clearTabShiftStyles(host);
          });
        }
      })();
    }, 0);
  };

  const onMove = (e: PointerEvent) => {
    const d = drag;
    if (!d || (d.pointerId !== null && e.pointerId !== d.pointerId)) return;
    d.last = { x: e.clientX, y: e.clientY };
    if (outside(d.last) || Date.now() - d.startedAt > EARLY_MS) scheduleTick();
  };

  const onKey = (e: KeyboardEvent) => {
    if (e.key !== "Escape" || !drag) return;
    const pointerId = drag.pointerId;
    endDrag();
    // The library's own drag ends on a cancel of its pointer.
    try {
      window.dispatchEvent(new PointerEvent("pointercancel", { pointerId: pointerId ?? 1, bubbles: true }));
    } catch {
      // No pointer events here.
    }
  };

  const sub = api.onWillDragPanel((e) => {
    const panel = e.panel;
    const target = e.nativeEvent.target instanceof Element ? e.nativeEvent.target.closest(TAB) : null;
    const tab = target ?? host.querySelector(`${TAB}.dv-active-tab`);
    const width = tab?.getBoundingClientRect().width || 160;
    epoch += 1;
    const sessionId = newDragSessionId();
    writeLocal(DRAG_SESSION_KEY, sessionId);
    const pointerId = typeof PointerEvent !== "undefined" && e.nativeEvent instanceof PointerEvent ? e.nativeEvent.pointerId : null;
    drag = {
      panelId: panel.id,
      title: panel.title || panel.id,
      width,
      epoch,
      sessionId,
      pointerId,
      tab,
      startedAt: Date.now(),
      last: null,
    };
    if (tab && pointerId !== null) {
      try {
        (tab as HTMLElement).setPointerCapture(pointerId);
      } catch {
        // Capture is not needed for the window-level listeners.
      }
    }
    cache = null;
    void listDropWindows().catch(() => undefined);
    publishHover(cleared(epoch, sessionId));
    setCursor("grabbing");
  });

  // Receiving side.
  const stopTarget = () => {
    clearIndications();
    if (readDropZone()?.targetLabel === ownLabel) removeLocal(DROP_ZONE_KEY);
  };
  const sessionLive = (id: string | null) => Boolean(id) && readLocal(DRAG_SESSION_KEY) === id;

  const onHover = async (record: TabDragHover | null) => {
    if (!record || !record.allowed || record.clear || record.targetLabel !== ownLabel || !sessionLive(record.sessionId)) {
      stopTarget();
      return;
    }
    try {
      const w = await win();
      const inner = await w.innerPosition();
      const scale = await w.scaleFactor();
      if (!sessionLive(record.sessionId)) return stopTarget();
      let sx = record.screenX;
      let sy = record.screenY;
      if (sx === null || sy === null) {
        const c = await cursorPosition();
        sx = c.x;
        sy = c.y;
      }
      if (!sessionLive(record.sessionId)) return stopTarget();
      const p = screenToClient(sx, sy, inner, scale);
      const hit = dropSurfaceAt(api, p.x, p.y);
      if (!hit) return stopTarget();
      const zone: DropZone = {
        targetLabel: ownLabel,
        surface: hit.surface,
        direction: hit.direction,
        referencePanelId: hit.referencePanelId,
        at: Date.now(),
      };
      writeJson(DROP_ZONE_KEY, zone);
      if (hit.surface === "tabbar") markStrip(hit.el, p.x);
      else showOverlay(hit.el, hit.direction, record.title ?? "");
    } catch {
      // A hover that cannot be placed marks nothing.
    }
  };

  const onHoverEvent = (e: Event) => void onHover((e as CustomEvent<TabDragHover>).detail ?? null);
  const onStorage = (e: StorageEvent) => {
    if (e.key === HOVER_KEY) {
      let record: TabDragHover | null = null;
      try {
        record = e.newValue ? (JSON.parse(e.newValue) as TabDragHover) : null;
      } catch {
        record = null;
      }
      void onHover(record);
    } else if (e.key === DRAG_SESSION_KEY && e.newValue === null) {
      stopTarget();
      ghost.hide();
    }
  };

  window.addEventListener("pointermove", onMove, true);
  window.addEventListener("pointerup", onRelease, true);
  window.addEventListener("pointercancel", onRelease, true);
  window.addEventListener("keydown", onKey, true);
  window.addEventListener(HOVER_EVENT, onHoverEvent);
  window.addEventListener("storage", onStorage);

  // A display without global cursor positions (Wayland) gets no cross-window drag.
  void cursorPosition().catch(() => {
    active = false;
    uninstall();
  });

  function uninstall() {
    if (disposed) return;
    disposed = true;
    if (drag) endDrag();
    for (const t of timers) clearTimeout(t);
    timers.clear();
    sub.dispose();
    window.removeEventListener("pointermove", onMove, true);
    window.removeEventListener("pointerup", onRelease, true);
    window.removeEventListener("pointercancel", onRelease, true);
    window.removeEventListener("keydown", onKey, true);
    window.removeEventListener(HOVER_EVENT, onHoverEvent);
    window.removeEventListener("storage", onStorage);
    cleanUp();
    void active;
  }
  return uninstall;
}
