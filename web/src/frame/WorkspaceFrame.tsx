// The workspace screen's frame: toolbars, notice, ticker and footer around the docking
// area, and for PSX the engine status, the trading stream and the in-app order windows.
import { useState } from "react";

import { useApp } from "../app/store";
import { useEngineStatusPoller, useTradingSocket } from "../blotter";
import { FloatOrderHost, useOrderActions, useOrderTicket } from "../orders";
import { AccessTokenDialog } from "../token/AccessTokenDialog";
import { PmexPanel } from "../pmex/PmexTerminal";
import { MarketTickerBar } from "./MarketTickerBar";
import { StatusFooter } from "./StatusFooter";
import { DockingWorkspace, TradingToolbar, WorkspaceAppToolbar, WorkspaceNotice, WorkspaceProvider } from "../workspace";

export function WorkspaceFrame() {
  const { selectedExchange } = useApp();
  const psx = selectedExchange !== "PMEX";
  const [tokenOpen, setTokenOpen] = useState(false);
  // Both hooks also stand still in design mode and without a signed-in user.
  useEngineStatusPoller({ enabled: psx });
  useTradingSocket({ enabled: psx });
  const { openOrderForSide } = useOrderTicket();
  const actions = useOrderActions();

  return (
    <WorkspaceProvider>
      <div className="qm-workspace" id="workspace-screen">
        <WorkspaceAppToolbar onOpenAccessToken={() => setTokenOpen(true)} />
        {tokenOpen && <AccessTokenDialog onClose={() => setTokenOpen(false)} />}
        {psx && <TradingToolbar orders={{ openOrderForSide, ...actions }} />}
        <WorkspaceNotice />
        {psx && <FloatOrderHost />}
        {psx && <MarketTickerBar />}
        <main className="qm-dock-area" data-testid="dock-area">
          {psx ? <DockingWorkspace /> : <PmexPanel />}
        </main>
        {psx && <StatusFooter />}
      </div>
    </WorkspaceProvider>
  );
}
