// Opening and closing the Bunch, Change and Cancel Order windows.
import { useCallback } from "react";

import type { OrderActionRequest } from "../app/orderRecords";
import { useAppStore } from "../app/store";
import { openOrderWindow, sessionSnapshot } from "../workspace/undocked";
import { ORDER_WINDOW_TITLES, orderWindowLabel, type OrderActionType } from "../workspace/orderWindows";

export type { OrderActionRequest } from "../app/orderRecords";

export interface UseOrderActions {
  openBunchOrder: () => Promise<void>;
  openChangeOrder: () => Promise<void>;
  openCancelOrder: () => Promise<void>;
  closeAction: () => void;
}

export function useOrderActions(): UseOrderActions {
  const { patch, stateRef } = useAppStore();

  const open = useCallback(
    async (type: OrderActionType) => {
      const label = orderWindowLabel(type)!;
      const request: OrderActionRequest = { type };
      patch({ orderActionModal: request });
      const payload = sessionSnapshot(stateRef.current, { orderActionModal: request });
      const { mode } = await openOrderWindow({ label, title: ORDER_WINDOW_TITLES[label], payload });
      if (mode === "os" && stateRef.current.orderActionModal === request) patch({ orderActionModal: null });
    },
    [patch, stateRef],
  );

  return {
    openBunchOrder: useCallback(() => open("bunch"), [open]),
    openChangeOrder: useCallback(() => open("amend"), [open]),
    openCancelOrder: useCallback(() => open("cancel"), [open]),
    closeAction: useCallback(() => patch({ orderActionModal: null }), [patch]),
  };
}
