// The workspace context of the main window: the panels the user may open, what is open,
// the recently closed list and the operations the toolbars and shortcuts call.
import { createContext, useContext, useEffect, useMemo, useRef, useState, type ReactNode, type RefObject } from "react";
import type { DockviewApi } from "dockview-react";

import { useAppStore, useAppFields } from "../app/store";
import { visiblePanels, type PanelDefinition } from "./catalog";
import { WorkspaceController } from "./controller";
import { onPanelDockRequest, sessionSnapshot, type PanelDockRequest } from "./undocked";

export interface WorkspaceContextValue {
  panels: PanelDefinition[];
  openPanels: ReadonlySet<string>;
  closedPanelIds: readonly string[];
  ready: boolean;
  apiRef: RefObject<DockviewApi | null>;
  initWorkspace: (view: DockviewApi) => Promise<void>;
  openPanel: (id: string, request?: PanelDockRequest | null) => void;
  openPanelRight: (id: string) => void;
  openPanelFloating: (id: string) => Promise<void>;
  closePanel: (id: string) => void;
  reopenLastClosed: () => void;
  resetLayout: () => void;
  onLayoutChange: () => void;
  toggleMaximizeActive: () => void;
  /** The controller behind the operations (the docking host and its shortcuts use it). */
  controller: WorkspaceController;
  /** The docking host registers its element so a reset can lay the view out to it. */
  hostRef: RefObject<HTMLElement | null>;
}

const WorkspaceContext = createContext<WorkspaceContextValue | null>(null);

export function WorkspaceProvider({ children }: { children?: ReactNode }) {
  const { user } = useAppFields("user");
  const { stateRef } = useAppStore();
  const apiRef = useRef<DockviewApi | null>(null);
  const hostRef = useRef<HTMLElement | null>(null);
  const [version, setVersion] = useState(0);

  const controller = useMemo(
    () =>
      new WorkspaceController({
        user: () => stateRef.current.user,
        snapshot: () => sessionSnapshot(stateRef.current),
        host: () => hostRef.current,
        onChange: () => setVersion((v) => v + 1),
      }),
    [stateRef],
  );

  useEffect(() => () => controller.dispose(), [controller]);

  // Panels handed back by other windows land where their request says.
  useEffect(() => onPanelDockRequest((r) => controller.openPanel(r.panelId, r)), [controller]);

  const panels = useMemo(() => visiblePanels(user), [user]);

  const value = useMemo<WorkspaceContextValue>(() => {
    void version;
    return {
      panels,
      openPanels: controller.openPanelIds(),
      closedPanelIds: [...controller.closedPanelIds],
      ready: controller.ready,
      apiRef,
      initWorkspace: async (view) => {
        apiRef.current = view;
        await controller.initWorkspace(view, () => apiRef.current === view);
      },
      openPanel: (id, request = null) => controller.openPanel(id, request),
      openPanelRight: (id) => controller.openPanelRight(id),
      openPanelFloating: (id) => controller.openPanelFloating(id),
      closePanel: (id) => controller.closePanel(id),
      reopenLastClosed: () => controller.reopenLastClosed(),
      resetLayout: () => controller.resetLayout(),
      onLayoutChange: () => controller.onLayoutChange(),
      toggleMaximizeActive: () => controller.toggleMaximizeActive(),
      controller,
      hostRef,
    };
  }, [panels, controller, version]);

  return <WorkspaceContext.Provider value={value}>{children}</WorkspaceContext.Provider>;
}

export function useWorkspace(): WorkspaceContextValue {
  const value = useContext(WorkspaceContext);
  if (!value) throw new Error("useWorkspace must be used inside WorkspaceProvider");
  return value;
}

/** The context when there is one (group windows and order windows have none). */
export function useOptionalWorkspace(): WorkspaceContextValue | null {
  return useContext(WorkspaceContext);
}
