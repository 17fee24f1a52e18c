// The page's root: one store per window, the start-up session check, and the choice of
// screen.
import { useEffect, useState, type ReactNode } from "react";

import { createServiceSettings, useServices, type ServiceSettings } from "../services";
import type { InvokeFn } from "../shell/commands";
import { ModeQuotes } from "./ModeQuotes";
import "./screenStyles";
import { WindowServices } from "./WindowServices";
import { useWindowScreens } from "./useWindowScreens";

import { bootSession } from "./boot";
import { chooseScreen, floatParam } from "../app/screens";
import { AppProvider, createAppStore, useAppSelector, useAppStore, type AppStore } from "../app/store";
import { ExchangeSelection } from "../signin/ExchangeSelection";
import { OmsLogin } from "../signin/OmsLogin";
import { PmexLogin } from "../signin/PmexLogin";
import { useCloseWithSession } from "../windows/useCloseWithSession";
import { closeSessionWindows } from "../workspace/undocked";

export function BootScreen() {
  return (
    <div className="qm-boot" role="status">
      <div className="qm-boot-spinner" aria-hidden="true" />
      <div className="qm-boot-text">Loading Quillmoor…</div>
    </div>
  );
}

const closeMainSessionWindows = () => void closeSessionWindows();

export function AppRoot() {
  const [float] = useState(() => floatParam(window.location.search));
  const [booted, setBooted] = useState(false);
  const { patch, stateRef } = useAppStore();
  // The screen is all this view reads, so a state change renders it only when that changes.
  const screen = useAppSelector((state) => chooseScreen({ booted: booted || Boolean(float), float, state }));
  // Once per window: the boot belongs to the services it started with, not to those of a
  // mode the boot itself turns on.
  const services = useServices();
  const [bootServices] = useState(services);
  // The windows main opened close when its session ends; a float window closes itself.
  useCloseWithSession(float ? null : closeMainSessionWindows);
  const screens = useWindowScreens(screen);

  useEffect(() => {
    if (float) return;
    let alive = true;
    void bootSession({ patch, stateRef, services: bootServices, alive: () => alive }).finally(() => {
      if (alive) setBooted(true);
    });
    return () => {
      alive = false;
    };
  }, [float, patch, stateRef, bootServices]);

  let view: ReactNode;
  switch (screen) {
    case "boot":
      view = <BootScreen />;
      break;
    case "ghost":
      view = screens ? <screens.TabDragGhost /> : null;
      break;
    case "float":
      view = screens ? <screens.FloatWindowPage kind={float ?? ""} /> : null;
      break;
    case "exchange":
      view = <ExchangeSelection />;
      break;
    case "pmex-login":
      view = <PmexLogin />;
      break;
    case "workspace":
      view = screens ? <screens.WorkspaceFrame /> : <BootScreen />;
      break;
    default:
      view = <OmsLogin />;
  }
  return view;
}

/** The window: its store and its service addresses, made once (its quotes once per mode); tests may hand in theirs. */
export function App({ store, settings, invoke }: { store?: AppStore; settings?: ServiceSettings; invoke?: InvokeFn }) {
  const [own] = useState(() => {
    const addresses = settings ?? createServiceSettings();
    return {
      settings: addresses,
      store: store ?? createAppStore({ engineUrl: addresses.engineUrl() }),
    };
  });
  return (
    <AppProvider store={own.store}>
      <WindowServices settings={own.settings} invoke={invoke}>
        <ModeQuotes>
          <AppRoot />
        </ModeQuotes>
      </WindowServices>
    </AppProvider>
  );
}
