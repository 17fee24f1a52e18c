// Order entry: the Order Ticket and the Bunch, Change and Cancel Order windows, the
// frame and host they are shown in, and the hooks that open them.

export { toWatchSelection, suggestedPrice, priceText, SIDE_WORDS, type WatchSelection, type SideKey } from "./watchSelection";
export {
  useOrderTicket,
  useOrderTicketActions,
  ticketTitle,
  NO_SYMBOL_NOTICE,
  type OrderTicketActions,
  type OrderTicketRequest,
  type UseOrderTicket,
} from "./useOrderTicket";
export { useOrderActions, type OrderActionRequest, type UseOrderActions } from "./useOrderActions";
export { useOrderAccount, type OrderAccount } from "./useOrderAccount";
export { useOutstandingOrders, type OutstandingOption, type OutstandingOrder } from "./outstanding";
export { BusyButton, type BusyButtonProps } from "./BusyButton";
export { OrderFlash, OrderFooter, type OrderResult, type OrderFooterProps } from "./OrderFlash";
export { OrderWindowFrame, type OrderWindowVariant } from "./OrderWindowFrame";
export { TradingPinField } from "./TradingPinField";
export { OrderTicketWindow } from "./OrderTicketWindow";
export { BunchOrderWindow } from "./BunchOrderWindow";
export { ChangeOrderWindow } from "./ChangeOrderWindow";
export { CancelOrderWindow } from "./CancelOrderWindow";
export { FloatOrderHost } from "./FloatOrderHost";
export { ORDER_WINDOW_TITLES, orderWindowLabel, isOrderWindowLabel, type OrderWindowLabel } from "../workspace/orderWindows";
