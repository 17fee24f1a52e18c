// Ties the window's store to its services: the services for the state's mode are made
// when the mode is entered and handed down; the addresses follow the state; a session
// reset also signs PMEX out.
import { useLayoutEffect, useMemo, useRef, type ReactNode } from "react";

import { createServices, ServicesProvider, type ServiceMode, type ServiceSettings } from "../services";
import type { InvokeFn } from "../shell/commands";
import { setUatActive } from "../uat";
import { useAppSelector, useAppStore, type AppState } from "./store";

export function serviceMode(s: Pick<AppState, "demoMode" | "uatMode" | "selectedExchange" | "pmexAuthenticated">): ServiceMode {
  if (s.demoMode) return "design";
  if (s.uatMode) return "uat";
  if (s.selectedExchange === "PMEX" && s.pmexAuthenticated) return "pmex";
  return "oms";
}

export function WindowServices({
  settings,
  invoke,
  children,
}: {
  settings: ServiceSettings;
  /** The native bridge; tests may hand in a fake. */
  invoke?: InvokeFn;
  children?: ReactNode;
}) {
  const store = useAppStore();
  const mode = useAppSelector(serviceMode);
  const services = useMemo(
    () => createServices(mode, { settings, invoke, onAuthError: store.resetSession }),
    [mode, settings, invoke, store],
  );
  const latest = useRef(services);
  latest.current = services;

  // A layout effect, so the addresses are in place before any view's first effect calls.
  useLayoutEffect(() => {
    const follow = () => {
      const s = store.stateRef.current;
      // Both ignore empty values, so a reset keeps the last addresses.
      settings.setOmsServerUrl(s.serverUrl);
      settings.setEngineUrl(s.engineUrl);
    };
    follow();
    const offChange = store.subscribe(follow);
    const offReset = store.onReset((ended) => {
      setUatActive(false);
      // Fire and forget: the local session ends whatever the gateway says.
      if (ended.pmexAuthenticated) latest.current.pmex.logout().catch(() => undefined);
    });
    return () => {
      offChange();
      offReset();
    };
  }, [store, settings]);

  return <ServicesProvider services={services}>{children}</ServicesProvider>;
}
