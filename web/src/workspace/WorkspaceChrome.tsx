// The workspace notice line of the screen frame.
import { useWorkspaceNotice } from "../app/selectors";

export function WorkspaceNotice() {
  const workspaceNotice = useWorkspaceNotice();
  if (workspaceNotice === null || workspaceNotice === undefined || workspaceNotice === "") return null;
  const text = typeof workspaceNotice === "string" ? workspaceNotice : workspaceNotice.text;
  if (!text) return null;
  return <div className="workspace-notice">{text}</div>;
}
