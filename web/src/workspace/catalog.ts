// The one list of panels the workspace can show. A panel's id is its key everywhere: in
// the docking layout, the saved workspace and the undocked-window records.
import type { DockviewTheme } from "dockview-react";

export { workspaceModeBadge, type ModeBadge } from "./modeBadge";

export type PanelCategory = "market" | "depth" | "system" | "app";
export type PanelIcon = "watch" | "log" | "depth" | "msg" | "app";

export interface PanelDefinition {
  id: string;
  title: string;
  component: string;
  category: PanelCategory;
  icon: PanelIcon;
  floatWidth?: number;
  floatHeight?: number;
  floatDedicated?: boolean;
  clientHidden?: boolean;
}

type Row = [
  id: string,
  title: string,
  component: string,
  category: PanelCategory,
  icon: PanelIcon,
  size?: [number, number],
  dedicated?: boolean,
];

// In View-menu order.
const ROWS: Row[] = [
  ["market-watch", "Market Watch", "marketWatch", "market", "watch"],
  ["trade-log", "Trade Log", "tradeLog", "market", "log"],
  ["outstanding-log", "Outstanding Log", "outstandingLog", "market", "log"],
  ["activity-log", "Activity Log", "activityLog", "market", "log"],
  ["market-depth-order", "Market Depth By Order", "marketDepthOrder", "depth", "depth"],
  ["market-depth-price", "Market Depth By Price", "marketDepthPrice", "depth", "depth"],
  ["message-window", "Message Window", "messageWindow", "system", "msg"],
  ["portfolio-watch", "Portfolio Watch", "portfolioWatch", "market", "watch"],
  ["sector-watch", "Sector Watch", "sectorWatch", "market", "watch"],
  ["index-watch", "Index Watch", "indexWatch", "market", "watch"],
  ["future-watch", "Future Watch", "futureWatch", "market", "watch"],
  ["scrip-browse", "Scrip Browse", "scripBrowse", "market", "watch", [560, 440]],
  ["detailed-quote", "Detailed Quote", "detailedQuote", "market", "watch", [720, 560], true],
  ["top-30-movers", "Top 30 Movers", "top30Movers", "market", "watch", [780, 520], true],
  ["sector-performance", "Sector Performance", "sectorPerformance", "market", "watch", [640, 480], true],
  ["exposure-watch", "Exposure Watch", "exposureWatch", "market", "watch", [820, 560], true],
  ["daily-trade-report", "Daily Trade Report", "dailyTradeReport", "market", "log", [780, 480], true],
  ["account-statement", "Account Statement", "accountStatement", "app", "app", [780, 520], true],
  ["order-history", "Order History", "orderHistory", "app", "app", [900, 520], true],
  ["cash-withdrawal-statement", "Cash Withdrawal Statement", "cashWithdrawalStatement", "app", "app", [820, 520], true],
  ["cash-withdrawal-request", "Cash Withdrawal Request", "cashWithdrawalRequest", "app", "app", [640, 620], true],
  ["dashboard", "Dashboard", "dashboard", "app", "app"],
  ["markets", "Markets", "markets", "app", "app"],
  ["accounts", "Accounts", "accounts", "app", "app"],
  ["trading", "Trading", "trading", "app", "app"],
  ["reports", "Reports", "reports", "app", "app"],
  ["screener", "Screener", "screener", "app", "app"],
  ["pmex", "PMEX", "pmex", "app", "app"],
  ["messages", "Messages", "messages", "app", "app"],
  ["settings", "Settings", "settings", "app", "app"],
];

// Withheld from users whose role is "client".
const CLIENT_HIDDEN = new Set(["trading"]);

export const PANEL_CATALOG: readonly PanelDefinition[] = Object.freeze(
  ROWS.map(([id, title, component, category, icon, size, dedicated]) => {
    const def: PanelDefinition = { id, title, component, category, icon };
    if (size) {
      def.floatWidth = size[0];
      def.floatHeight = size[1];
    }
    if (dedicated) def.floatDedicated = true;
    if (CLIENT_HIDDEN.has(id)) def.clientHidden = true;
    return Object.freeze(def);
  }),
);

const BY_ID = new Map(PANEL_CATALOG.map((p) => [p.id, p]));

/** Size of an undocked window or floating group when the entry gives none. */
export const DEFAULT_FLOAT_WIDTH = 560;
export const DEFAULT_FLOAT_HEIGHT = 440;

export function getPanelDefinition(id: unknown): PanelDefinition | undefined {
  return typeof id === "string" ? BY_ID.get(id) : undefined;
}

export interface RoleHolder {
  role?: unknown;
}

export function visiblePanels(user?: RoleHolder | null): PanelDefinition[] {
  const client = user?.role === "client";
  return PANEL_CATALOG.filter((p) => !(client && p.clientHidden));
}

export function panelComponent(id: unknown): string | null {
  return getPanelDefinition(id)?.component ?? null;
}

export function isPanelAllowed(id: unknown, user?: RoleHolder | null): boolean {
  const def = getPanelDefinition(id);
  if (!def) return false;
  return !(def.clientHidden && user?.role === "client");
}

export const RIGHT_DOCK_PANELS: ReadonlySet<string> = new Set(["market-depth-order", "market-depth-price"]);
export const RIGHT_DOCK_WIDTH = 340;

export function isRightDockPanel(id: string): boolean {
  return RIGHT_DOCK_PANELS.has(id);
}

// The docking library derives the class "dockview-theme-<name>" from the name.
export const workspaceTheme: DockviewTheme = {
  name: "quillmoor",
  className: "dockview-theme-quillmoor",
  colorScheme: "dark",
  tabAnimation: "smooth",
  dndTabIndicator: "line",
};
