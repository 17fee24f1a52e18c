// The workspace's pieces for the screen frame: the application toolbar fed from the
// workspace context, and the workspace notice line.
import { useApp } from "../app/store";
import { AppToolbar } from "../frame/AppToolbar";
import { useWorkspace } from "./WorkspaceProvider";

export function WorkspaceAppToolbar({ onOpenAccessToken }: { onOpenAccessToken: () => void }) {
  const ws = useWorkspace();
  return (
    <AppToolbar
      panels={ws.panels}
      openPanels={ws.openPanels}
      closedPanelIds={ws.closedPanelIds}
      onOpenPanel={(id) => ws.openPanel(id)}
      onResetLayout={() => ws.resetLayout()}
      onOpenAccessToken={onOpenAccessToken}
    />
  );
}

export function WorkspaceNotice() {
  const { workspaceNotice } = useApp();
  if (workspaceNotice === null || workspaceNotice === undefined || workspaceNotice === "") return null;
  const text = typeof workspaceNotice === "string" ? workspaceNotice : workspaceNotice.text;
  if (!text) return null;
  return <div className="workspace-notice">{text}</div>;
}
