// What identifies a watch selection for views that load per symbol: Market Watch renews
// the selection whenever its prices move, and a view keyed on this text reloads only when
// the symbol or market really changes.
import { selectionMarket, selectionSymbol, type SelectionPlace, type WatchSelection } from "../orders/watchSelection";

export function watchSelectionKey(selection: SelectionPlace | Partial<WatchSelection> | null): string {
  const symbol = selectionSymbol(selection).trim().toUpperCase();
  return symbol === "" ? "" : `${symbol}|${selectionMarket(selection) || "REG"}`;
}
