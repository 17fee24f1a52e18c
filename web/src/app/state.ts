// The window's application state, one slice per concern. The store keeps the slices side
// by side in one record, so a patch names fields, not slices, and a reset replaces it all.
import type { EngineOrderRow } from "../services/engineOrders";
import type { StatusItem } from "../services/engineStatus";
import type { OrderActionRequest, OrderTicketRequest, WatchSelection } from "./orderRecords";

export type Exchange = "PSX" | "PMEX";

export interface ClientUser {
  id?: string;
  username?: string;
  displayName?: string;
  role?: string;
  accountCodes?: string[];
  permissions?: string[];
  [key: string]: unknown;
}

export interface SimBanner {
  text: string;
  /** A CSS colour for the banner's text. */
  color: string;
}

export interface EngineStatus {
  health?: StatusItem;
  ready?: StatusItem;
  trading?: StatusItem;
}

export type WorkspaceNotice = string | { text: string; tone?: string } | null;

/** Who is signed in, where, and the account the views act on. */
export interface SessionSlice {
  selectedExchange: Exchange | null;
  pmexAuthenticated: boolean;
  /** The OMS session's user (or the UAT or demo user); PSX acts for this one. */
  user: ClientUser | null;
  /** The PMEX gateway's account, apart from the OMS user so that neither exchange shows the other's. */
  pmexUser: ClientUser | null;
  demoMode: boolean;
  uatMode: boolean;
  serverUrl: string;
  engineUrl: string;
  selectedAccountCode: string | null;
  selectedClientCode: string | null;
}

/** What the runtime engine and its trading stream report. */
export interface EngineSlice {
  lastCommandId: string | null;
  liveEnabled: boolean;
  tradable: boolean;
  engineStatus: EngineStatus | null;
  blotterOrders: EngineOrderRow[];
  tradingCursor: string | number | null;
  tradingWsStatus: string | null;
  tradingWsError: string | null;
  simBanner: SimBanner;
  sessionId: string | null;
  subject: string | null;
  /** Seconds since 1970. */
  engineExpiry: number | null;
}

/** The market the views show and what is chosen in it. */
export interface MarketViewSlice {
  marketCode: string;
  selectedSymbol: string | null;
  watchSelection: WatchSelection | null;
  marketQuery: string;
  marketSegmentFilter: string;
  marketStateFilter: string;
  marketPage: number;
}

/** The order windows that are open, and the notice above the workspace. */
export interface OrderWindowsSlice {
  orderTicket: OrderTicketRequest | null;
  orderActionModal: OrderActionRequest | null;
  workspaceNotice: WorkspaceNotice;
}

/** Choices the panels keep while the window lives. */
export interface PanelChoicesSlice {
  accountsTab: string;
  reportType: string;
  screenerQ: string;
}

export type AppState = SessionSlice & EngineSlice & MarketViewSlice & OrderWindowsSlice & PanelChoicesSlice;

const sessionDefaults = (): SessionSlice => ({
  selectedExchange: null,
  pmexAuthenticated: false,
  user: null,
  pmexUser: null,
  demoMode: false,
  uatMode: false,
  serverUrl: "",
  engineUrl: "",
  selectedAccountCode: null,
  selectedClientCode: null,
});

const engineDefaults = (): EngineSlice => ({
  lastCommandId: null,
  liveEnabled: false,
  tradable: false,
  engineStatus: null,
  blotterOrders: [],
  tradingCursor: null,
  tradingWsStatus: null,
  tradingWsError: null,
  simBanner: { text: "", color: "" },
  sessionId: null,
  subject: null,
  engineExpiry: null,
});

const marketViewDefaults = (): MarketViewSlice => ({
  marketCode: "REG",
  selectedSymbol: null,
  watchSelection: null,
  marketQuery: "",
  marketSegmentFilter: "ALL",
  marketStateFilter: "ALL",
  marketPage: 1,
});

const orderWindowsDefaults = (): OrderWindowsSlice => ({
  orderTicket: null,
  orderActionModal: null,
  workspaceNotice: null,
});

const panelChoicesDefaults = (): PanelChoicesSlice => ({
  accountsTab: "summary",
  reportType: "statement",
  screenerQ: "",
});

/** A fresh record; the window's root fills in the engine URL setting. */
export function defaultAppState(): AppState {
  return {
    ...sessionDefaults(),
    ...engineDefaults(),
    ...marketViewDefaults(),
    ...orderWindowsDefaults(),
    ...panelChoicesDefaults(),
  };
}

/** What a session reset keeps: the addresses; every other field returns to its default. */
export function afterSessionReset(ended: AppState): AppState {
  return { ...defaultAppState(), serverUrl: ended.serverUrl, engineUrl: ended.engineUrl };
}
