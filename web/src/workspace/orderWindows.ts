// The four order windows: their labels and titles. How a window is opened, recorded and
// closed is the undocked-window module's, shared with the panels.
export type { OrderActionType } from "../app/orderRecords";
export type OrderWindowLabel = "order-ticket" | "bunch-order" | "change-order" | "cancel-order";

export const ORDER_WINDOW_TITLES: Record<OrderWindowLabel, string> = {
  "order-ticket": "Order Ticket",
  "bunch-order": "Bunch Order",
  "change-order": "Change Order",
  "cancel-order": "Cancel Order",
};

export function isOrderWindowLabel(label: unknown): label is OrderWindowLabel {
  return typeof label === "string" && Object.hasOwn(ORDER_WINDOW_TITLES, label);
}

/** The app-state field whose request keeps the window open. */
export function requestField(label: OrderWindowLabel): "orderTicket" | "orderActionModal" {
  return label === "order-ticket" ? "orderTicket" : "orderActionModal";
}

export function orderWindowLabel(action: unknown): OrderWindowLabel | null {
  switch (action) {
    case "bunch":
      return "bunch-order";
    case "amend":
      return "change-order";
    case "cancel":
      return "cancel-order";
    default:
      return null;
  }
}
