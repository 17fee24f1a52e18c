// The docking workspace: catalog, layout, persistence and the trading toolbar.
export * from "./catalog";
export { WorkspaceTab } from "./WorkspaceTab";
export { WorkspaceProvider, useWorkspace, useOptionalWorkspace, type WorkspaceContextValue } from "./WorkspaceProvider";
export { DockingWorkspace, clearTabShiftStyles } from "./DockingWorkspace";
export { TradingToolbar, type OrderWindowOpeners, type OrderSide } from "./TradingToolbar";
export { WorkspaceController } from "./controller";
export { buildDefaultLayout, dockFloatingPanel, openRightDockPanel, rightmostMainPanel } from "./layoutRules";
export * from "./persistence";
export * from "./undocked";
export { WorkspaceNotice } from "./WorkspaceChrome";
