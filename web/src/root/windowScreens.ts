// The screens past sign-in and the pages of the windows this page opens: a chunk of their
// own, so the first screen loads without the docking library and the panels.
export { WorkspaceFrame } from "../frame/WorkspaceFrame";
export { FloatWindowPage } from "../windows/FloatWindowPage";
export { TabDragGhost } from "../windows/TabDragGhost";
