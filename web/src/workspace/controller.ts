// The main window's workspace operations on its docking view. Framework-free so the
// provider stays thin; the provider re-renders from `onChange`.
import type { DockviewApi, IDockviewPanel, Position } from "dockview-react";

import {
  DEFAULT_FLOAT_HEIGHT,
  DEFAULT_FLOAT_WIDTH,
  getPanelDefinition,
  isPanelAllowed,
  isRightDockPanel,
  type RoleHolder,
} from "./catalog";
import { addFloatingGroupInside } from "./floatFit";
import { buildDefaultLayout, dockFloatingPanel, isFloating, openRightDockPanel } from "./layoutRules";
import {
  CLOSED_LIST_LIMIT,
  clearSavedWorkspace,
  closedPanelsOf,
  createSaveScheduler,
  loadSavedWorkspace,
  restoreWorkspaceLayout,
  type SaveScheduler,
} from "./persistence";
import {
  clearUndockedPanels,
  focusUndockedPanel,
  forgetUndocked,
  undockPanel,
  undockedPanelIds,
  type DockDirection,
  type PanelDockRequest,
} from "./undocked";

const IN_APP_FLOAT_LEFT = 72;
const IN_APP_FLOAT_TOP = 96;

const MOVE_POSITION: Record<DockDirection, Position> = {
  within: "center",
  above: "top",
  below: "bottom",
  left: "left",
  right: "right",
};

export interface ControllerOptions {
  user: () => RoleHolder | null | undefined;
  /** The application state handed to a window the panel moves to. */
  snapshot: () => unknown;
  /** The element the docking view fills; the reset lays the view out to its size. */
  host?: () => HTMLElement | null;
  onChange?: () => void;
  delayMs?: number;
}

export class WorkspaceController {
  private view: DockviewApi | null = null;
  private closed: string[] = [];
  private readyFlag = false;
  readonly saves: SaveScheduler;

  constructor(private readonly opts: ControllerOptions) {
    this.saves = createSaveScheduler({ view: () => this.view, closed: () => this.closed, delayMs: opts.delayMs });
  }

  /** The application state a window the panel moves to starts from. */
  snapshot(): unknown {
    return this.opts.snapshot();
  }

  get api(): DockviewApi | null {
    return this.view;
  }

  get ready(): boolean {
    return this.readyFlag;
  }

  get closedPanelIds(): readonly string[] {
    return this.closed;
  }

  openPanelIds(): Set<string> {
    return new Set(this.view?.panels.map((p) => p.id) ?? []);
  }

  private changed(): void {
    this.opts.onChange?.();
  }

  private allowed(id: string): boolean {
    return isPanelAllowed(id, this.opts.user());
  }

  // What every successful opening ends with.
  private opened(id: string): void {
    this.closed = this.closed.filter((c) => c !== id);
    this.changed();
    this.saves.schedule();
  }

  attach(view: DockviewApi | null): void {
    this.view = view;
  }

  /** Start of the main workspace: restore what was saved, else the default layout. */
  async initWorkspace(view: DockviewApi, alive: () => boolean = () => true): Promise<void> {
    this.view = view;
    this.saves.setRestoring(true);
    try {
      clearUndockedPanels();
      const record = await loadSavedWorkspace();
      if (!alive() || this.view !== view) return;
      view.clear();
      let restored = false;
      if (record && record.layout !== undefined) {
        try {
          restoreWorkspaceLayout(view, record, (id) => this.allowed(id));
          this.closed = closedPanelsOf(record);
          restored = true;
        } catch (error) {
          console.warn("Failed to restore workspace layout, using default", error);
        }
      }
      if (!restored) {
        view.clear();
        buildDefaultLayout(view);
        this.closed = [];
      }
      this.readyFlag = true;
      this.changed();
    } finally {
      this.saves.setRestoring(false);
      if (alive() && this.view === view) void this.saves.saveNow();
    }
  }

  onLayoutChange(): void {
    this.changed();
    this.saves.schedule();
  }

  openPanel(id: string, request: PanelDockRequest | null = null): void {
    const view = this.view;
    const def = getPanelDefinition(id);
    if (!def || !view || !this.allowed(id)) return;

    const existing = view.getPanel(id);
    if (existing) {
      if (isFloating(existing)) dockFloatingPanel(view, id);
      else if (!this.moveToRequest(view, existing, request)) existing.api.setActive();
      this.opened(id);
      return;
    }

    if (undockedPanelIds().has(id)) {
      void focusUndockedPanel(id).then((found) => {
        if (found) return;
        forgetUndocked(id);
        this.openPanel(id, request);
      });
      return;
    }

    const reference = request?.referencePanelId ? view.getPanel(request.referencePanelId) : undefined;
    const base = { id, component: def.component, title: def.title };
    if (reference) {
      const panel = view.addPanel({ ...base, position: { referencePanel: reference, direction: request?.direction ?? "within" } });
      panel.api.setActive();
    } else if (isRightDockPanel(id)) {
      openRightDockPanel(view, id, def);
    } else {
      const anchor =
        view.getPanel("market-watch") ?? view.panels.find((p) => !isRightDockPanel(p.id)) ?? view.activePanel ?? view.panels[0];
      const panel = anchor ? view.addPanel({ ...base, position: { referencePanel: anchor, direction: "within" } }) : view.addPanel(base);
      panel.api.setActive();
    }
    this.opened(id);
  }

  private moveToRequest(view: DockviewApi, panel: IDockviewPanel, request: PanelDockRequest | null): boolean {
    if (!request?.referencePanelId || !request.direction) return false;
    const reference = view.getPanel(request.referencePanelId);
    if (!reference?.group || reference === panel) return false;
    try {
      panel.api.moveTo({ group: reference.group, position: MOVE_POSITION[request.direction] ?? "center" });
      panel.api.setActive();
      return true;
    } catch {
      return false;
    }
  }

  openPanelRight(id: string): void {
    const view = this.view;
    const def = getPanelDefinition(id);
    if (!def || !view || !this.allowed(id)) return;
    openRightDockPanel(view, id, def);
    view.getPanel(id)?.api.setActive();
    this.opened(id);
  }

  async openPanelFloating(id: string): Promise<void> {
    const view = this.view;
    const def = getPanelDefinition(id);
    if (!def || !view || !this.allowed(id)) return;

    if (undockedPanelIds().has(id)) {
      if (await focusUndockedPanel(id)) return;
      forgetUndocked(id);
    }
    const width = def.floatWidth ?? DEFAULT_FLOAT_WIDTH;
    const height = def.floatHeight ?? DEFAULT_FLOAT_HEIGHT;
    const result = await undockPanel({
      panelId: id,
      title: def.title,
      component: def.component,
      payload: this.opts.snapshot(),
      width,
      height,
      forceNew: def.floatDedicated === true,
    });
    if (this.view !== view) return;
    if (result.mode === "os") {
      const shown = view.getPanel(id);
      if (shown) view.removePanel(shown);
      this.changed();
      this.saves.schedule();
      return;
    }
    let panel = view.getPanel(id);
    if (!panel) {
      const anchor = view.activePanel ?? view.panels[0];
      const base = { id, component: def.component, title: def.title };
      panel = anchor ? view.addPanel({ ...base, position: { referenceGroup: anchor.group, direction: "within" } }) : view.addPanel(base);
    }
    if (!isFloating(panel)) {
      addFloatingGroupInside(view, panel, { left: IN_APP_FLOAT_LEFT, top: IN_APP_FLOAT_TOP, width, height });
    }
    panel.api.setActive();
    this.opened(id);
  }

  closePanel(id: string): void {
    const panel = this.view?.getPanel(id);
    if (!this.view || !panel) return;
    this.closed = [id, ...this.closed.filter((c) => c !== id)].slice(0, CLOSED_LIST_LIMIT);
    this.view.removePanel(panel);
    this.changed();
    this.saves.schedule();
  }

  reopenLastClosed(): void {
    const first = this.closed[0];
    if (first !== undefined) this.openPanel(first);
  }

  resetLayout(): void {
    const view = this.view;
    if (!view) {
      console.warn("resetLayout: the workspace is not ready");
      return;
    }
    this.saves.cancel();
    this.saves.setRestoring(true);
    try {
      void clearSavedWorkspace();
      view.clear();
      buildDefaultLayout(view);
      this.closed = [];
    } catch (error) {
      console.error("resetLayout failed", error);
      try {
        view.clear();
        buildDefaultLayout(view);
        this.closed = [];
      } catch (again) {
        console.error("resetLayout recovery failed", again);
      }
    } finally {
      this.saves.setRestoring(false);
      this.closed = [];
      void this.saves.saveNow();
      const host = this.opts.host?.();
      if (host) view.layout(host.clientWidth, host.clientHeight);
      this.changed();
    }
  }

  toggleMaximizeActive(): void {
    const view = this.view;
    const group = view?.activeGroup;
    if (!view || !group) return;
    if (group.api.isMaximized()) group.api.exitMaximized();
    else if (view.hasMaximizedGroup()) view.exitMaximizedGroup();
    else if (group.api.location.type === "grid") group.api.maximize();
    this.onLayoutChange();
  }

  /** Activates the Nth (1-based) tab of the active group; false when there is none. */
  activateTab(n: number): boolean {
    const panel = this.view?.activeGroup?.panels[n - 1];
    if (!panel) return false;
    panel.api.setActive();
    return true;
  }

  /** Ctrl+W: false when there is no active panel. */
  closeActivePanel(): boolean {
    const active = this.view?.activePanel;
    if (!active) return false;
    this.closePanel(active.id);
    return true;
  }

  /** Page hidden, unloading or the program closing: write the pending state now. */
  flushSave(): void {
    this.saves.flush();
  }

  dispose(): void {
    this.saves.cancel();
    this.view = null;
  }
}
