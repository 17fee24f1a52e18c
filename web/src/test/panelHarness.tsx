// Mounting one panel against the fake OMS with a fresh app state, the way the workspace
// does: the services of the mode, whose auth-error handler is the store's resetSession.
import { configure, render } from "@testing-library/react";
import type { ReactNode } from "react";

import { createAppStore, type AppState, type AppStore } from "../app/store";
import type { ServiceMode } from "../services";
import { FAKE_SERVER_URL } from "./fakeOms";
import { Providers, testServices } from "./services";

// The machine is shared with other builds: give answers time to arrive.
configure({ asyncUtilTimeout: 5000 });

export const SIGNED_IN: Partial<AppState> = {
  selectedExchange: "PSX",
  serverUrl: FAKE_SERVER_URL,
  user: { username: "ayesha", role: "client", accountCodes: ["7301"] },
};

export function mountPanel(
  node: ReactNode,
  initial: Partial<AppState> = {},
  mode: ServiceMode = "oms",
): AppStore & { container: HTMLElement } {
  const store = createAppStore({ ...SIGNED_IN, ...initial });
  const services = testServices(mode, { serverUrl: FAKE_SERVER_URL, onAuthError: store.resetSession });
  const { container } = render(
    <Providers store={store} services={services}>
      {node}
    </Providers>,
  );
  return Object.assign(store, { container });
}
