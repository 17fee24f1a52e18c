// The page's root: one store per window, the start-up session check, and the choice of
// screen.
import { useEffect, useState, type ReactNode } from "react";

import { bootSession } from "./boot";
import { chooseScreen, floatParam } from "./screens";
import { AppProvider, useApp, type AppStore } from "./store";
import { ExchangeSelection } from "../signin/ExchangeSelection";
import { OmsLogin } from "../signin/OmsLogin";
import { PmexLogin } from "../signin/PmexLogin";
import { WorkspaceFrame } from "../frame/WorkspaceFrame";
import { setAuthErrorHandler } from "../services";
import { FloatWindowPage } from "../windows/FloatWindowPage";
import { TabDragGhost } from "../windows/TabDragGhost";

export function BootScreen() {
  return (
    <div className="qm-boot" role="status">
      <div className="qm-boot-spinner" aria-hidden="true" />
      <div className="qm-boot-text">Loading Quillmoor…</div>
    </div>
  );
}

export function AppRoot() {
  const app = useApp();
  const [float] = useState(() => floatParam(window.location.search));
  const [booted, setBooted] = useState(false);
  const { resetSession, patch, stateRef } = app;

  useEffect(() => {
    setAuthErrorHandler(resetSession);
  }, [resetSession]);

  useEffect(() => {
    if (float) return;
    let alive = true;
    void bootSession({ patch, stateRef, alive: () => alive }).finally(() => {
      if (alive) setBooted(true);
    });
    return () => {
      alive = false;
    };
  }, [float, patch, stateRef]);

  let view: ReactNode;
  switch (chooseScreen({ booted: booted || Boolean(float), float, state: app.state })) {
    case "boot":
      view = <BootScreen />;
      break;
    case "ghost":
      view = <TabDragGhost />;
      break;
    case "float":
      view = <FloatWindowPage kind={float ?? ""} />;
      break;
    case "exchange":
      view = <ExchangeSelection />;
      break;
    case "pmex-login":
      view = <PmexLogin />;
      break;
    case "workspace":
      view = <WorkspaceFrame />;
      break;
    default:
      view = <OmsLogin />;
  }
  return view;
}

export function App({ store }: { store?: AppStore }) {
  return (
    <AppProvider store={store}>
      <AppRoot />
    </AppProvider>
  );
}
