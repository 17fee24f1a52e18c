// Shows the open order windows as in-app dialogs, except those that live in
// operating-system windows of their own.
import { useEffect, useState } from "react";

import { useOrderActionRequest, useOrderTicketRequest } from "../app/selectors";
import { useAppStore } from "../app/store";
import { BunchOrderWindow } from "./BunchOrderWindow";
import { CancelOrderWindow } from "./CancelOrderWindow";
import { ChangeOrderWindow } from "./ChangeOrderWindow";
import { OrderTicketWindow } from "./OrderTicketWindow";
import { FLOAT_CLOSE_EVENT, FLOAT_OPEN_EVENT, FLOAT_OS_OPENED_EVENT } from "../workspace/undocked";
import { isOrderWindowLabel, orderWindowLabel, requestField } from "../workspace/orderWindows";

const labelOf = (e: Event): string | null => {
  const detail = (e as CustomEvent).detail as { label?: unknown } | null;
  return detail && typeof detail.label === "string" ? detail.label : null;
};

export function FloatOrderHost() {
  const orderTicket = useOrderTicketRequest();
  const orderActionModal = useOrderActionRequest();
  const { patch } = useAppStore();
  const [osLabels, setOsLabels] = useState<ReadonlySet<string>>(() => new Set());

  useEffect(() => {
    const update = (label: string, add: boolean) =>
      setOsLabels((prev) => {
        if (prev.has(label) === add) return prev;
        const next = new Set(prev);
        if (add) next.add(label);
        else next.delete(label);
        return next;
      });
    const onOsOpened = (e: Event) => {
      const label = labelOf(e);
      if (label) update(label, true);
    };
    const onOpen = (e: Event) => {
      const label = labelOf(e);
      if (label) update(label, false);
    };
    const onClose = (e: Event) => {
      const label = labelOf(e);
      if (!label) return;
      update(label, false);
      if (isOrderWindowLabel(label)) patch({ [requestField(label)]: null });
    };
    window.addEventListener(FLOAT_OS_OPENED_EVENT, onOsOpened);
    window.addEventListener(FLOAT_OPEN_EVENT, onOpen);
    window.addEventListener(FLOAT_CLOSE_EVENT, onClose);
    return () => {
      window.removeEventListener(FLOAT_OS_OPENED_EVENT, onOsOpened);
      window.removeEventListener(FLOAT_OPEN_EVENT, onOpen);
      window.removeEventListener(FLOAT_CLOSE_EVENT, onClose);
    };
  }, [patch]);

  const actionType = orderActionModal?.type ?? null;
  const actionLabel = orderWindowLabel(actionType);

  return (
    <>
      {orderTicket != null && !osLabels.has("order-ticket") && <OrderTicketWindow key="order-ticket" variant="float" />}
      {actionLabel && !osLabels.has(actionLabel) && (
        <>
          {actionType === "bunch" && <BunchOrderWindow key="bunch-order" variant="float" />}
          {actionType === "amend" && <ChangeOrderWindow key="change-order" variant="float" />}
          {actionType === "cancel" && <CancelOrderWindow key="cancel-order" variant="float" />}
        </>
      )}
    </>
  );
}
