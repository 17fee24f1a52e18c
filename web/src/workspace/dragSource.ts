// The window a tab is dragged out of: it follows the cursor across the screen, tells the
// window under it through the channel, moves the drag ghost, and on release moves the
// panel to the window it was let go over.
import type { DockviewApi, TabDragEvent } from "dockview-react";

import { getPanelDefinition } from "./catalog";
import { clearTabShiftStyles, OUTSIDE_CLASS } from "./chrome";
import {
  clearedHover,
  endSession,
  hoverRecord,
  publishHover,
  readDropZone,
  releaseDropZone,
  startSession,
  type DropZone,
} from "./dragChannel";
import { hitTestWindows, isOutsidePage, type TabDragTarget } from "./dragGeometry";
import { cursorPosition, DropWindowList, focusWindow, setCursor } from "./dragWindows";
import { clearDropMarks, TAB } from "./dropMarks";
import { createGhostMover, type GhostMover } from "./ghost";
import { dockFloatingPanel } from "./layoutRules";
import {
  groupLabel,
  groupTitle,
  newDragSessionId,
  normalisePanels,
  readFloatRecord,
  updateFloatGroupRecord,
  withPanelLast,
} from "./records";
import { attachPanelToFloatGroup, requestPanelDock, sessionSnapshot } from "./undocked";

const TICK_MS = 40;
const EARLY_MS = 100;
const CLEANUPS_MS = [60, 200];
const REDOCK_MS = 40;
const DRAG_IMAGE = ".dv-tab-ghost-drag";

export interface DragSourceOptions {
  api: DockviewApi;
  role: "main" | "group";
  host: HTMLElement;
  ownLabel: string;
  getSessionPayload: () => unknown;
}

interface Point {
  x: number;
  y: number;
}

/** The drag under way. */
interface DragState {
  panelId: string;
  title: string;
  width: number;
  epoch: number;
  sessionId: string;
  pointerId: number | null;
  tab: Element | null;
  startedAt: number;
  last: Point | null;
}

function pageSize(): { width: number; height: number } {
  return { width: document.documentElement.clientWidth, height: document.documentElement.clientHeight };
}

function outsidePage(p: Point | null): boolean {
  if (p === null) return false;
  const { width, height } = pageSize();
  return isOutsidePage(p.x, p.y, width, height);
}

/** Hides the library's drag image while the cursor is outside the page (the ghost shows it). */
function setImageHidden(hidden: boolean): void {
  document.documentElement.classList.toggle(OUTSIDE_CLASS, hidden);
  for (const el of document.querySelectorAll<HTMLElement>(DRAG_IMAGE)) el.style.opacity = hidden ? "0" : "";
}

function capturePointer(tab: Element | null, pointerId: number | null): void {
  if (!tab || pointerId === null) return;
  try {
    (tab as HTMLElement).setPointerCapture(pointerId);
  } catch {
    // Capture is not needed for the window-level listeners.
  }
}

function releasePointer(tab: Element | null, pointerId: number | null): void {
  if (!tab || pointerId === null) return;
  try {
    (tab as HTMLElement).releasePointerCapture(pointerId);
  } catch {
    // Already released.
  }
}

export class TabDragSource {
  private readonly windows = new DropWindowList();
  private readonly ghost: GhostMover;
  private readonly timers = new Set<ReturnType<typeof setTimeout>>();
  private readonly stopWillDrag: { dispose(): void };
  private disposed = false;
  /** Counts drags begun and ended, so that late answers of an ended drag are dropped. */
  private epoch = 0;
  private drag: DragState | null = null;
  private tickTimer: ReturnType<typeof setTimeout> | null = null;
  /** The target last told to the channel, so that a change of target is acted on once. */
  private lastKey: string | null = null;

  constructor(private readonly options: DragSourceOptions) {
    this.ghost = createGhostMover(() => this.epoch);
    this.stopWillDrag = options.api.onWillDragPanel(this.begin);
    window.addEventListener("pointermove", this.onMove, true);
    window.addEventListener("pointerup", this.onRelease, true);
    window.addEventListener("pointercancel", this.onRelease, true);
    window.addEventListener("keydown", this.onKey, true);
  }

  hideGhost(): void {
    this.ghost.hide();
  }

  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    if (this.drag) this.endDrag();
    for (const t of this.timers) clearTimeout(t);
    this.timers.clear();
    this.stopWillDrag.dispose();
    window.removeEventListener("pointermove", this.onMove, true);
    window.removeEventListener("pointerup", this.onRelease, true);
    window.removeEventListener("pointercancel", this.onRelease, true);
    window.removeEventListener("keydown", this.onKey, true);
    this.cleanUp();
  }

  private later(ms: number, fn: () => void): void {
    const t = setTimeout(() => {
      this.timers.delete(t);
      fn();
    }, ms);
    this.timers.add(t);
  }

  private readonly begin = (e: TabDragEvent): void => {
    const { panel, nativeEvent } = e;
    const target = nativeEvent.target instanceof Element ? nativeEvent.target.closest(TAB) : null;
    const tab = target ?? this.options.host.querySelector(`${TAB}.dv-active-tab`);
    const width = tab?.getBoundingClientRect().width || 160;
    this.epoch += 1;
    const sessionId = newDragSessionId();
    startSession(sessionId);
    const pointerId = typeof PointerEvent !== "undefined" && nativeEvent instanceof PointerEvent ? nativeEvent.pointerId : null;
    this.drag = {
      panelId: panel.id,
      title: panel.title || panel.id,
      width,
      epoch: this.epoch,
      sessionId,
      pointerId,
      tab,
      startedAt: Date.now(),
      last: null,
    };
    capturePointer(tab, pointerId);
    this.windows.forget();
    void this.windows.list().catch(() => undefined);
    publishHover(clearedHover(this.epoch, sessionId));
    setCursor("grabbing");
  };

  private async targetAtCursor(): Promise<{ target: TabDragTarget; cursor: Point }> {
    const cursor = await cursorPosition();
    const list = await this.windows.list();
    return { target: hitTestWindows(list, cursor.x, cursor.y, this.options.ownLabel), cursor };
  }

  private scheduleTick(): void {
    if (this.tickTimer !== null) return;
    this.tickTimer = setTimeout(() => void this.tick(), TICK_MS);
  }

  private async tick(): Promise<void> {
    this.tickTimer = null;
    const d = this.drag;
    if (!d) {
      this.ghost.hide();
      return;
    }
    let found;
    try {
      found = await this.targetAtCursor();
    } catch {
      return;
    }
    if (this.drag !== d || this.epoch !== d.epoch) return;
    const { target, cursor } = found;
    this.tellTarget(d, target, cursor);
    if (outsidePage(d.last) || target.kind !== "self") {
      setImageHidden(true);
      this.ghost.move(cursor.x, cursor.y, d.title, d.width, d.epoch);
      // Over another window of this program the pointer's moves go to that window, so the
      // cursor is followed from the shell's global position until it comes back.
      this.scheduleTick();
    } else {
      setImageHidden(false);
      this.ghost.hide();
    }
  }

  /** Tells the channel where the cursor is; a change of target also sets the cursor icon. */
  private tellTarget(d: DragState, target: TabDragTarget, cursor: Point): void {
    const key = `${target.kind}|${target.label}|${target.allowed}`;
    const changed = key !== this.lastKey;
    this.lastKey = key;
    if (target.allowed && target.label !== null) {
      publishHover(
        hoverRecord({
          targetLabel: target.label,
          screenX: cursor.x,
          screenY: cursor.y,
          title: d.title,
          epoch: d.epoch,
          sessionId: d.sessionId,
        }),
      );
      if (changed) setCursor("copy");
    } else if (changed) {
      publishHover(clearedHover(d.epoch, d.sessionId));
      clearDropMarks();
      releaseDropZone(this.options.ownLabel);
      setCursor(target.kind === "self" ? "grabbing" : "notAllowed");
    }
  }

  private cleanUp(): void {
    clearDropMarks();
    setImageHidden(false);
    this.ghost.hide();
  }

  private endDrag(): void {
    const d = this.drag;
    this.epoch += 1;
    this.drag = null;
    if (this.tickTimer !== null) clearTimeout(this.tickTimer);
    this.tickTimer = null;
    this.lastKey = null;
    if (d) releasePointer(d.tab, d.pointerId);
    const sessionId = d?.sessionId ?? null;
    endSession(sessionId);
    this.cleanUp();
    setCursor("default");
    const endedAt = this.epoch;
    // Late hover records of this drag may still arrive: clear again a little later.
    for (const ms of CLEANUPS_MS) {
      this.later(ms, () => {
        if (this.epoch !== endedAt || this.drag) return;
        endSession(sessionId);
        this.cleanUp();
      });
    }
  }

  private readonly onMove = (e: PointerEvent): void => {
    const d = this.drag;
    if (!d || (d.pointerId !== null && e.pointerId !== d.pointerId)) return;
    d.last = { x: e.clientX, y: e.clientY };
    if (outsidePage(d.last) || Date.now() - d.startedAt > EARLY_MS) this.scheduleTick();
  };

  private readonly onKey = (e: KeyboardEvent): void => {
    if (e.key !== "Escape" || !this.drag) return;
    const pointerId = this.drag.pointerId;
    this.endDrag();
    // The library's own drag ends on a cancel of its pointer.
    try {
      window.dispatchEvent(new PointerEvent("pointercancel", { pointerId: pointerId ?? 1, bubbles: true }));
    } catch {
      // No pointer events here.
    }
  };

  private readonly onRelease = (e: PointerEvent): void => {
    const d = this.drag;
    if (!d || (d.pointerId !== null && e.pointerId !== d.pointerId)) return;
    const releasedOutside = outsidePage({ x: e.clientX, y: e.clientY });
    const zone = readDropZone();
    const panelId = d.panelId;
    this.endDrag();
    setTimeout(() => {
      if (this.disposed) return;
      void this.settleRelease(panelId, zone, releasedOutside);
    }, 0);
  };

  private async settleRelease(panelId: string, zone: DropZone | null, releasedOutside: boolean): Promise<void> {
    let dropped = false;
    if (releasedOutside) {
      try {
        const { target, cursor } = await this.targetAtCursor();
        if (target.allowed) dropped = await this.drop(target, zone, panelId, cursor);
      } catch (error) {
        console.warn("cross-window tab drop failed", error);
      }
    }
    // A tab let go over the desktop may have become a floating group: back to the grid.
    if (this.options.role === "main" && !dropped && releasedOutside) {
      this.later(REDOCK_MS, () => {
        dockFloatingPanel(this.options.api, panelId);
        clearTabShiftStyles(this.options.host);
      });
    }
  }

  private removeHere(panelId: string): void {
    const { api } = this.options;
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
  }

  private async drop(target: TabDragTarget, zone: DropZone | null, panelId: string, cursor: Point): Promise<boolean> {
    const { api, role, getSessionPayload } = this.options;
    const panel = api.getPanel(panelId);
    const def = getPanelDefinition(panelId);
    const moved = { id: panelId, title: panel?.title || def?.title || panelId, component: def?.component ?? panelId };
    const payload = getSessionPayload();
    const fromZone = zone && zone.targetLabel === target.label ? zone : null;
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
      this.removeHere(panelId);
      await focusWindow(label);
      return true;
    }
    if (target.kind === "main" && role === "group") {
      requestPanelDock(panelId, {
        referencePanelId: fromZone?.referencePanelId ?? null,
        direction: fromZone?.direction ?? "within",
        screenX: cursor.x,
        screenY: cursor.y,
      });
      this.removeHere(panelId);
      await focusWindow("main");
      return true;
    }
    return false;
  }
}
