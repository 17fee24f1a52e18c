// The main window's docking area: the docking view, its size, its change handling, the
// keyboard shortcuts and the save when the page goes away.
import { useEffect, useRef, type FunctionComponent } from "react";
import { DockviewReact, type DockviewApi, type DockviewReadyEvent, type IDockviewPanelProps } from "dockview-react";
import "dockview/dist/styles/dockview.css";

import { workspaceTheme } from "./catalog";
import { WorkspaceTab } from "./WorkspaceTab";
import { useWorkspace } from "./WorkspaceProvider";
import { installShortcuts } from "./shortcuts";
import { installSaveOnLeave } from "./saveOnLeave";
import "./workspace.css";
import { clearTabShiftStyles, installFloatingGroupChrome, installTabRailGhost, installVoidTabAppend } from "./chrome";
import { installCrossWindowTabDrag } from "./crossDrag";
import { fitFloatingGroups } from "./floatFit";
import { installActiveTabReveal } from "./tabReveal";
import "./windows.css";

export { clearTabShiftStyles };

function startsOnVoidStrip(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  if (target.closest(".dv-tab") || target.closest(".dv-floating-titlebar")) return false;
  return target.closest(".dv-void-container") !== null;
}

/** Lays the view out to its host's size. */
function layoutTo(host: HTMLElement | null, view: DockviewApi | null): void {
  if (!host || !view) return;
  view.layout(host.clientWidth, host.clientHeight);
  fitFloatingGroups(view);
}

export function DockingWorkspace({ components }: { components: Record<string, FunctionComponent<IDockviewPanelProps>> }) {
  const ws = useWorkspace();
  const { controller, hostRef } = ws;
  const hostEl = useRef<HTMLDivElement | null>(null);
  const viewRef = useRef<DockviewApi | null>(null);
  const cleanup = useRef<(() => void) | null>(null);

  const layoutToHost = () => layoutTo(hostEl.current, viewRef.current);

  const onReady = (event: DockviewReadyEvent) => {
    const view = event.api;
    viewRef.current = view;
    cleanup.current?.();
    const frame = () => requestAnimationFrame(() => clearTabShiftStyles(hostEl.current));
    const changed = () => {
      ws.onLayoutChange();
      frame();
    };
    const subs = [
      view.onDidLayoutChange(() => {
        fitFloatingGroups(view);
        changed();
      }),
      view.onDidAddPanel(changed),
      view.onDidMaximizedGroupChange(changed),
      view.onDidRemovePanel((panel) => {
        if (panel) changed();
      }),
      // Only in-app floating groups move as a whole.
      view.onWillDragGroup((e) => {
        if (e.group.api.location.type !== "floating") e.nativeEvent.preventDefault();
      }),
    ];
    const host = hostEl.current;
    const uninstalls = host
      ? [
          installFloatingGroupChrome(view, host),
          installVoidTabAppend(view),
          installTabRailGhost(host),
          installActiveTabReveal(view),
          installCrossWindowTabDrag({ api: view, role: "main", host, getSessionPayload: () => ws.controller.snapshot() }),
        ]
      : [];
    cleanup.current = () => {
      subs.forEach((s) => s.dispose());
      uninstalls.forEach((u) => u());
    };
    void ws.initWorkspace(view).then(() => {
      if (viewRef.current === view) layoutToHost();
    });
  };

  useEffect(() => {
    const host = hostEl.current;
    hostRef.current = host;
    if (!host) return;
    const observer = new ResizeObserver(() => layoutTo(hostEl.current, viewRef.current));
    observer.observe(host);
    const blockVoid = (e: Event) => {
      if (startsOnVoidStrip(e.target)) e.stopPropagation();
    };
    host.addEventListener("pointerdown", blockVoid, true);
    host.addEventListener("dragstart", blockVoid, true);
    const onUp = () => requestAnimationFrame(() => clearTabShiftStyles(hostEl.current));
    window.addEventListener("pointerup", onUp);
    const unShortcuts = installShortcuts(window, controller);
    const unLeave = installSaveOnLeave(window, document, () => controller.flushSave());
    return () => {
      observer.disconnect();
      host.removeEventListener("pointerdown", blockVoid, true);
      host.removeEventListener("dragstart", blockVoid, true);
      window.removeEventListener("pointerup", onUp);
      unShortcuts();
      unLeave();
      cleanup.current?.();
      cleanup.current = null;
      hostRef.current = null;
    };
    // The controller and the host's ref live as long as the provider; the host element as
    // long as this view.
  }, [controller, hostRef]);

  return (
    <div className="workspace-host" ref={hostEl}>
      <DockviewReact
        className={workspaceTheme.className}
        theme={workspaceTheme}
        components={components}
        defaultTabComponent={WorkspaceTab}
        dndStrategy="pointer"
        floatingGroupDragHandle="titlebar"
        floatingGroupBounds="boundedWithinViewport"
        disableAutoResizing
        onReady={onReady}
      />
    </div>
  );
}
