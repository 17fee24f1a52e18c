// Named reads of the application state. Each returns a field or a primitive, so a view that
// uses one renders again only when what it shows changes.
import type { EngineOrderRow } from "../services/engineOrders";
import type { OrderActionRequest, OrderTicketRequest, WatchSelection } from "./orderRecords";
import type { AppState, WorkspaceNotice } from "./state";
import { useAppSelector } from "./store";

// Market view
export const selectMarketCode = (s: AppState): string => s.marketCode;
export const selectWatchSelection = (s: AppState): WatchSelection | null => s.watchSelection;
/** The selected symbol, "" when nothing is selected. */
export const selectWatchSymbol = (s: AppState): string => s.watchSelection?.symbol ?? "";
/** The selection's market as recorded, "" when nothing is selected. */
export const selectWatchMarket = (s: AppState): string => s.watchSelection?.market ?? "";

// Order windows
export const selectOrderTicket = (s: AppState): OrderTicketRequest | null => s.orderTicket;
export const selectOrderAction = (s: AppState): OrderActionRequest | null => s.orderActionModal;
export const selectWorkspaceNotice = (s: AppState): WorkspaceNotice => s.workspaceNotice;

// Engine
export const selectBlotterOrders = (s: AppState): EngineOrderRow[] => s.blotterOrders;

export const useWatchSelection = () => useAppSelector(selectWatchSelection);
export const useWatchSymbol = () => useAppSelector(selectWatchSymbol);
export const useWatchMarket = () => useAppSelector(selectWatchMarket);
export const useOrderTicketRequest = () => useAppSelector(selectOrderTicket);
export const useOrderActionRequest = () => useAppSelector(selectOrderAction);
export const useWorkspaceNotice = () => useAppSelector(selectWorkspaceNotice);
export const useBlotterOrders = () => useAppSelector(selectBlotterOrders);
