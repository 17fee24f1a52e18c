// The tab header of every docking view: the title, the undock (or dock) button and the
// close button. Pressing a button never starts a tab drag.
import { useEffect, useRef, useState, type MouseEvent, type PointerEvent } from "react";
import type { IDockviewPanelHeaderProps } from "dockview-react";

import { useAppStore } from "../app/store";
import { getPanelDefinition } from "./catalog";
import { addFloatingGroupInside } from "./floatFit";
import { dockFloatingPanel } from "./layoutRules";
import { forgetUndocked, requestPanelDock, sessionSnapshot, undockPanel } from "./undocked";

// The tab is also used by group windows, which come later; the main window is never one.
export function isGroupWindowPage(search: string = typeof window !== "undefined" ? window.location.search : ""): boolean {
  try {
    const q = new URLSearchParams(search);
    return q.get("float") === "group" && Boolean(q.get("id"));
  } catch {
    return false;
  }
}

export function clamp(value: number | undefined, min: number, max: number, fallback: number): number {
  if (!value || !Number.isFinite(value) || value <= 0) return fallback;
  return Math.min(max, Math.max(min, value));
}

const IN_APP_LEFT = 56;
const IN_APP_TOP = 80;

function UndockIcon() {
  return (
    <svg width="11" height="11" viewBox="0 0 12 12" aria-hidden="true">
      <path d="M7 1h4v4M11 1 6 6M5 2H1v9h9V7" fill="none" stroke="currentColor" strokeWidth="1.3" />
    </svg>
  );
}

function DockIcon() {
  return (
    <svg width="11" height="11" viewBox="0 0 12 12" aria-hidden="true">
      <path d="M1 1h10v10H1zM1 4h10" fill="none" stroke="currentColor" strokeWidth="1.3" />
    </svg>
  );
}

const stop = (e: PointerEvent | MouseEvent) => {
  e.stopPropagation();
};

export function WorkspaceTab(props: IDockviewPanelHeaderProps) {
  const { api, containerApi } = props;
  const { stateRef } = useAppStore();
  const [title, setTitle] = useState(api.title ?? api.id);
  const [floating, setFloating] = useState(() => api.location.type === "floating");
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  const groupWindow = isGroupWindowPage();

  useEffect(() => {
    setTitle(api.title ?? api.id);
    const t = api.onDidTitleChange((e) => setTitle(e.title));
    const l = api.onDidLocationChange((e) => setFloating(e.location.type === "floating"));
    // The location notification follows the group, so re-read it when the panel moves.
    const g = api.onDidGroupChange(() => setFloating(api.location.type === "floating"));
    setFloating(api.location.type === "floating");
    return () => {
      t.dispose();
      l.dispose();
      g.dispose();
    };
  }, [api]);

  const floats = groupWindow || floating;

  const undock = async (e: MouseEvent) => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    try {
      if (groupWindow) {
        requestPanelDock(api.id);
        api.close();
        return;
      }
      if (floating) {
        dockFloatingPanel(containerApi, api.id);
        return;
      }
      const def = getPanelDefinition(api.id);
      const groupWidth = api.group?.api.width;
      const groupHeight = api.group?.api.height;
      const result = await undockPanel({
        panelId: api.id,
        title: title,
        component: def?.component ?? api.id,
        payload: sessionSnapshot(stateRef.current),
        width: clamp(groupWidth, 420, 900, 720),
        height: clamp(groupHeight, 280, 700, 480),
        forceNew: e.shiftKey,
      });
      if (result.mode === "os") {
        api.close();
        return;
      }
      const panel = containerApi.getPanel(api.id);
      if (panel) {
        addFloatingGroupInside(containerApi, panel, {
          left: IN_APP_LEFT,
          top: IN_APP_TOP,
          width: clamp(groupWidth, 360, 720, 480),
          height: clamp(groupHeight, 280, 560, 360),
        });
        panel.api.setActive();
      }
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  const close = () => {
    if (groupWindow) forgetUndocked(api.id);
    api.close();
  };

  return (
    <div className="dv-default-tab workspace-default-tab">
      <span className="dv-default-tab-content workspace-tab-title">{title}</span>
      <button
        type="button"
        className="dv-default-tab-action panel-undock-btn"
        title={floats ? "Dock panel" : "Undock panel (Shift: new window)"}
        aria-label={floats ? "Dock panel" : "Undock panel"}
        disabled={busy}
        onPointerDown={stop}
        onMouseDown={stop}
        onClick={(e) => {
          e.stopPropagation();
          void undock(e);
        }}
      >
        {floats ? <DockIcon /> : <UndockIcon />}
      </button>
      <button
        type="button"
        className="dv-default-tab-action workspace-tab-close"
        title="Close"
        aria-label="Close"
        onPointerDown={stop}
        onMouseDown={stop}
        onClick={(e) => {
          e.stopPropagation();
          close();
        }}
      >
        ×
      </button>
    </div>
  );
}
