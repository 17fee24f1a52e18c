// A group window: a docking view of undocked panels, kept in step with its record.
import { useEffect, useRef, useState } from "react";
import { DockviewReact, type DockviewApi, type DockviewReadyEvent } from "dockview-react";
import "dockview/dist/styles/dockview.css";

import { useAppStore } from "../app/store";
import { isPanelAllowed, workspaceTheme } from "../workspace/catalog";
import { panelComponents } from "../panels/registry";
import { WorkspaceTab } from "../workspace/WorkspaceTab";
import { closeFloatWindow, onFloatGroupAttach } from "../workspace/undocked";
import "../workspace/workspace.css";
import { clearTabShiftStyles, installTabRailGhost } from "../workspace/chrome";
import { installCrossWindowTabDrag } from "../workspace/crossDrag";
import { installActiveTabReveal } from "../workspace/tabReveal";
import { FloatTitleBar } from "./FloatTitleBar";
import {
  forgetUndocked,
  groupLabel,
  groupTitle,
  markUndocked,
  normalisePanels,
  readFloatRecord,
  recordKey,
  removeFloatRecord,
  setActiveFloatGroup,
  updateFloatGroupRecord,
  type FloatPanel,
} from "../workspace/records";
import { isInShell, loadWindowApi } from "../shell";

const NO_PANELS = "This float window has no panels.";

function setOsTitle(title: string): void {
  if (!isInShell()) return;
  void loadWindowApi()
    .then(({ getCurrentWindow }) => getCurrentWindow().setTitle(title))
    .catch(() => undefined);
}

/** Leaves both the undocked set and the map for the view's panels and the recorded ones. */
function forgetPanels(recorded: readonly FloatPanel[], view: DockviewApi | null): void {
  const ids = new Set([...recorded.map((p) => p.id), ...(view?.panels.map((p) => p.id) ?? [])]);
  for (const id of ids) forgetUndocked(id);
}

export function FloatGroupWindow({ gid }: { gid: string | null }) {
  const { stateRef } = useAppStore();
  const label = groupLabel(gid ?? "unknown");
  const [initial] = useState(() => (gid ? normalisePanels(readFloatRecord(label)?.panels) : []));
  const [title, setTitle] = useState(() => (readFloatRecord(label)?.title as string | undefined) || "Floating");
  const [empty, setEmpty] = useState(false);
  const viewRef = useRef<DockviewApi | null>(null);
  const hostRef = useRef<HTMLDivElement | null>(null);
  const cleanup = useRef<(() => void) | null>(null);

  const allowed = (id: string) => isPanelAllowed(id, stateRef.current.user);

  const forgetAll = () => forgetPanels(initial, viewRef.current);

  const closeWindow = () => {
    forgetAll();
    removeFloatRecord(label);
    closeFloatWindow(label);
  };

  useEffect(() => {
    if (!gid) return;
    setActiveFloatGroup(gid);
    const onFocus = () => setActiveFloatGroup(gid);
    window.addEventListener("focus", onFocus);
    const onLeave = () => {
      forgetPanels(initial, viewRef.current);
      removeFloatRecord(label);
    };
    window.addEventListener("pagehide", onLeave);
    window.addEventListener("quillmoor:before-close", onLeave);
    return () => {
      window.removeEventListener("focus", onFocus);
      window.removeEventListener("pagehide", onLeave);
      window.removeEventListener("quillmoor:before-close", onLeave);
      cleanup.current?.();
      cleanup.current = null;
    };
    // The group id, its label and its recorded panels come from the page and never change.
  }, [gid, label, initial]);

  useEffect(() => {
    const host = hostRef.current;
    if (!host) return;
    const observer = new ResizeObserver(() => viewRef.current?.layout(host.clientWidth, host.clientHeight));
    observer.observe(host);
    return () => observer.disconnect();
  }, [initial]);

  if (!gid || initial.length === 0 || empty) {
    return (
      <div className="float-window-root workspace-shell qm-workspace">
        <FloatTitleBar title="Floating" group onClose={closeWindow} buttons={false} />
        <p className="float-window-note">{NO_PANELS}</p>
      </div>
    );
  }

  const onReady = (event: DockviewReadyEvent) => {
    const view = event.api;
    viewRef.current = view;
    cleanup.current?.();
    let starting = true;

    const sync = () => {
      if (starting) return;
      const panels: FloatPanel[] = view.panels.map((p) => {
        const known = normalisePanels([{ id: p.id, title: p.title ?? p.id }])[0]!;
        return { id: p.id, title: p.title || known.title, component: known.component };
      });
      const next = groupTitle(panels);
      setTitle(next);
      updateFloatGroupRecord(gid, { panels, activePanelId: view.activePanel?.id ?? null, title: next });
      setOsTitle(next);
      if (panels.length === 0) closeFloatWindow(label);
    };
    const changed = () => {
      sync();
      requestAnimationFrame(() => clearTabShiftStyles(hostRef.current));
    };

    const show = (panel: FloatPanel) => {
      if (!allowed(panel.id)) return;
      const present = view.getPanel(panel.id);
      if (present) {
        present.api.setActive();
        return;
      }
      const anchor = view.activePanel ?? view.panels[0];
      const added = view.addPanel({
        id: panel.id,
        component: panel.component,
        title: panel.title,
        ...(anchor ? { position: { referencePanel: anchor, direction: "within" as const } } : {}),
      });
      markUndocked(panel.id, gid);
      added.api.setActive();
      sync();
    };

    const panels = normalisePanels(readFloatRecord(label)?.panels ?? initial).filter((p) => allowed(p.id));
    if (panels.length === 0) {
      setEmpty(true);
      return;
    }
    let first: string | null = null;
    for (const p of panels) {
      if (view.getPanel(p.id)) continue;
      const anchor = first ? view.getPanel(first) : undefined;
      view.addPanel({
        id: p.id,
        component: p.component,
        title: p.title,
        ...(anchor ? { position: { referencePanel: anchor, direction: "within" as const } } : {}),
      });
      first ??= p.id;
      markUndocked(p.id, gid);
    }
    const activeId = readFloatRecord(label)?.activePanelId;
    (view.getPanel(typeof activeId === "string" ? activeId : "") ?? view.panels[0])?.api.setActive();
    const host = hostRef.current;
    if (host) view.layout(host.clientWidth, host.clientHeight);

    const showRecorded = () => {
      for (const p of normalisePanels(readFloatRecord(label)?.panels)) show(p);
    };
    const onStorage = (e: StorageEvent) => {
      if (e.key === recordKey(label) && e.newValue) showRecorded();
    };
    window.addEventListener("storage", onStorage);
    window.addEventListener("focus", showRecorded);
    const subs = [
      view.onDidLayoutChange(changed),
      view.onDidAddPanel(changed),
      view.onDidRemovePanel(changed),
      view.onDidActivePanelChange(changed),
    ];
    const unAttach = onFloatGroupAttach(gid, show);
    const unRail = host ? installTabRailGhost(host) : () => undefined;
    const unReveal = installActiveTabReveal(view);
    const unDrag = host
      ? installCrossWindowTabDrag({ api: view, role: "group", groupId: gid, host, getSessionPayload: () => stateRef.current })
      : () => undefined;
    cleanup.current = () => {
      subs.forEach((s) => s.dispose());
      unAttach();
      unRail();
      unReveal();
      unDrag();
      window.removeEventListener("storage", onStorage);
      window.removeEventListener("focus", showRecorded);
    };
    starting = false;
    sync();
  };

  return (
    <div className="float-window-root workspace-shell qm-workspace">
      <FloatTitleBar title={title} group onClose={closeWindow} />
      <div className="workspace-host float-group-host" ref={hostRef}>
        <DockviewReact
          className={workspaceTheme.className}
          theme={workspaceTheme}
          components={panelComponents}
          defaultTabComponent={WorkspaceTab}
          dndStrategy="pointer"
          disableFloatingGroups
          disableAutoResizing
          onReady={onReady}
        />
      </div>
    </div>
  );
}
