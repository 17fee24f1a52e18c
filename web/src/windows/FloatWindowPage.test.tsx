import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, expect, it } from "vitest";

import { createAppStore } from "../app/store";
import { Providers } from "../test/services";
import { installFakeIpc, removeFakeIpc, settle } from "../test/fakeIpc";
import { FLOAT_CLOSE_EVENT, FLOAT_RECORD_PREFIX } from "../workspace/undocked";
import { FloatWindowPage } from "./FloatWindowPage";

const RECORD = {
  demoMode: true,
  user: { username: "1840", role: "client", accountCodes: ["1840"] },
  orderTicket: { symbol: "OGDC", side: "BUY", marketCode: "REG", suggestPrice: "88.30" },
  openedAt: 1,
};

beforeEach(() => {
  localStorage.clear();
  installFakeIpc();
});
afterEach(() => {
  cleanup();
  removeFakeIpc();
});

it("an order window whose session ends closes instead of going blank", async () => {
  localStorage.setItem(`${FLOAT_RECORD_PREFIX}order-ticket`, JSON.stringify(RECORD));
  const store = createAppStore();
  const closed: unknown[] = [];
  const onClose = (e: Event) => closed.push((e as CustomEvent).detail);
  window.addEventListener(FLOAT_CLOSE_EVENT, onClose);
  try {
    render(
      <Providers store={store}>
        <FloatWindowPage kind="order-ticket" />
      </Providers>,
    );
    await act(settle);
    expect(screen.getByRole("heading").textContent).toMatch(/OGDC/);
    expect(closed).toEqual([]);
    await act(async () => {
      store.resetSession();
      await settle();
    });
    expect(closed).toEqual([{ label: "order-ticket" }]);
    expect(localStorage.getItem(`${FLOAT_RECORD_PREFIX}order-ticket`)).toBeNull();
  } finally {
    window.removeEventListener(FLOAT_CLOSE_EVENT, onClose);
  }
});
