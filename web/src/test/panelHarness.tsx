// Mounting one panel against the fake OMS with a fresh app state, the way the workspace
// does, with the store's resetSession as the auth-error handler.
import { configure, render } from "@testing-library/react";
import type { ReactNode } from "react";

import { AppProvider, createAppStore, type AppState, type AppStore } from "../app/store";
import { setAuthErrorHandler } from "../services";
import { FAKE_SERVER_URL } from "./fakeOms";

// The machine is shared with other builds: give answers time to arrive.
configure({ asyncUtilTimeout: 5000 });

export const SIGNED_IN: Partial<AppState> = {
  selectedExchange: "PSX",
  serverUrl: FAKE_SERVER_URL,
  user: { username: "ayesha", role: "client", accountCodes: ["7301"] },
};

export function mountPanel(node: ReactNode, initial: Partial<AppState> = {}): AppStore & { container: HTMLElement } {
  const store = createAppStore({ ...SIGNED_IN, ...initial });
  setAuthErrorHandler(store.resetSession);
  const { container } = render(<AppProvider store={store}>{node}</AppProvider>);
  return Object.assign(store, { container });
}
