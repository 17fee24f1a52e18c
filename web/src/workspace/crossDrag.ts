// Dragging a tab from one window of the application onto another. The source finds the
// window under the cursor from the windows' screen rectangles and tells the others
// through the storage channel; the window under the cursor marks where the tab would
// land and writes that down; on release the source moves the panel. Every window is both.
import type { DockviewApi } from "dockview-react";

import { currentLabel, isInShell } from "../shell";
import { TabDragSource } from "./dragSource";
import { cursorPosition } from "./dragWindows";
import { TabDropTarget } from "./dropTarget";
import { groupLabel } from "./records";

export interface CrossDragOptions {
  api: DockviewApi | null;
  role: "main" | "group";
  groupId?: string | null;
  host: HTMLElement;
  getSessionPayload: () => unknown;
}

export function installCrossWindowTabDrag(options: CrossDragOptions): () => void {
  const { api, role, host, getSessionPayload } = options;
  if (!api || !isInShell()) return () => undefined;
  const ownLabel = currentLabel() ?? (role === "main" ? "main" : groupLabel(options.groupId ?? "unknown"));

  const source = new TabDragSource({ api, role, host, ownLabel, getSessionPayload });
  const target = new TabDropTarget({ api, ownLabel, onSessionEnded: () => source.hideGhost() });
  // Both may be disposed more than once.
  const uninstall = () => {
    source.dispose();
    target.dispose();
  };

  // A display without global cursor positions (Wayland) gets no cross-window drag.
  void cursorPosition().catch(uninstall);
  return uninstall;
}
