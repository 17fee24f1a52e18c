// Opening and closing the Order Ticket from the toolbar and Market Watch.
import { useCallback, useMemo } from "react";

import type { OrderTicketRequest } from "../app/orderRecords";
import { useWatchSelection } from "../app/selectors";
import { useAppStore, type AppContextValue } from "../app/store";
import { openOrderWindow, sessionSnapshot } from "../workspace/undocked";
import {
  SIDE_WORDS,
  selectionMarket,
  selectionSymbol,
  suggestedPrice,
  toWatchSelection,
  type SideKey,
  type WatchSelection,
} from "./watchSelection";

export type { OrderTicketRequest } from "../app/orderRecords";

export const NOTICE_MS = 3_500;
export const NO_SYMBOL_NOTICE = "Select a symbol in Market Watch first.";

const SIDES: Record<string, SideKey> = { buy: "BUY", sell: "SELL", short: "SHORT" };

export function ticketTitle(ticket: Pick<OrderTicketRequest, "side" | "symbol">): string {
  return `${SIDE_WORDS[ticket.side] ?? ticket.side} — ${ticket.symbol}`;
}

/** The ticket for a side and selection, or null when the selection has no symbol. */
export function ticketFor(side: SideKey, selection: WatchSelection | null): OrderTicketRequest | null {
  const symbol = selectionSymbol(selection);
  if (symbol === "") return null;
  return {
    symbol,
    side,
    marketCode: selectionMarket(selection) || "REG",
    suggestPrice: suggestedPrice(selection, side),
  };
}

type Store = Pick<AppContextValue, "patch" | "stateRef">;

/**
 * Shows a notice above the workspace and takes it down again unless it was replaced. The
 * timer is not tied to the calling view: the notice must go even when that view has.
 */
export function showNoticeIn(store: Store, text: string): void {
  store.patch({ workspaceNotice: text });
  window.setTimeout(() => {
    if (store.stateRef.current.workspaceNotice === text) store.patch({ workspaceNotice: null });
  }, NOTICE_MS);
}

export interface OrderTicketActions {
  selectWatchRow: (row: unknown) => void;
  openOrderForSide: (sideKey: string, row?: unknown) => Promise<void>;
  closeOrderTicket: () => void;
  showNotice: (text: string) => void;
}

export interface UseOrderTicket extends OrderTicketActions {
  watchSelection: WatchSelection | null;
}

/**
 * The ticket's actions alone. They read the selection when they run, so a view that only
 * opens tickets does not render again each time the selection's prices move.
 */
export function useOrderTicketActions(): OrderTicketActions {
  const { patch, stateRef } = useAppStore();
  const showNotice = useCallback((text: string) => showNoticeIn({ patch, stateRef }, text), [patch, stateRef]);

  const selectWatchRow = useCallback(
    (row: unknown) => {
      const selection = toWatchSelection(row);
      patch({ watchSelection: selection, selectedSymbol: selection.symbol });
    },
    [patch],
  );

  const openOrderForSide = useCallback(
    async (sideKey: string, row?: unknown) => {
      const side = SIDES[sideKey];
      if (!side) return;
      const selection = row !== undefined && row !== null ? toWatchSelection(row) : stateRef.current.watchSelection;
      const ticket = ticketFor(side, selection);
      if (!ticket) {
        showNotice(NO_SYMBOL_NOTICE);
        return;
      }
      if (row !== undefined && row !== null) {
        patch({ watchSelection: selection, selectedSymbol: ticket.symbol });
      }
      patch({ orderTicket: ticket });
      const payload = sessionSnapshot(stateRef.current, { orderTicket: ticket, watchSelection: stateRef.current.watchSelection });
      const { mode } = await openOrderWindow({ label: "order-ticket", title: ticketTitle(ticket), payload });
      // The OS window owns the ticket from here on.
      if (mode === "os" && stateRef.current.orderTicket === ticket) patch({ orderTicket: null });
    },
    [patch, stateRef, showNotice],
  );

  const closeOrderTicket = useCallback(() => patch({ orderTicket: null }), [patch]);

  return useMemo(
    () => ({ selectWatchRow, openOrderForSide, closeOrderTicket, showNotice }),
    [selectWatchRow, openOrderForSide, closeOrderTicket, showNotice],
  );
}

/** The actions and the selection they start from. */
export function useOrderTicket(): UseOrderTicket {
  const watchSelection = useWatchSelection();
  const actions = useOrderTicketActions();
  return { watchSelection, ...actions };
}
