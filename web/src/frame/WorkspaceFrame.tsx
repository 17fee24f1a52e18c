// The workspace screen's frame: toolbars, notice, ticker and footer around the docking
// area, and for PSX the engine status, the trading stream and the in-app order windows.
import { useState } from "react";

import { useAppFields } from "../app/store";
import { useEngineStatusPoller, useTradingSocket } from "../blotter";
import { FloatOrderHost, useOrderActions, useOrderTicketActions } from "../orders";
import { AccessTokenDialog } from "../token/AccessTokenDialog";
import { PmexPanel } from "../pmex/PmexTerminal";
import { MarketTickerBar } from "./MarketTickerBar";
import { StatusFooter } from "./StatusFooter";
import { panelComponents } from "../panels/registry";
import { DockingWorkspace, TradingToolbar, WorkspaceNotice, WorkspaceProvider, useWorkspace } from "../workspace";
import { AppToolbar } from "./AppToolbar";

/** The application toolbar, fed from the workspace context. */
function WorkspaceAppToolbar({ onOpenAccessToken }: { onOpenAccessToken: () => void }) {
  const ws = useWorkspace();
  return (
    <AppToolbar
      panels={ws.panels}
      openPanels={ws.openPanels}
      closedPanelIds={ws.closedPanelIds}
      onOpenPanel={(id) => ws.openPanel(id)}
      onResetLayout={() => ws.resetLayout()}
      onOpenAccessToken={onOpenAccessToken}
    />
  );
}

export function WorkspaceFrame() {
  const { selectedExchange } = useAppFields("selectedExchange");
  const psx = selectedExchange !== "PMEX";
  const [tokenOpen, setTokenOpen] = useState(false);
  // Both hooks also stand still in design mode and without a signed-in user.
  useEngineStatusPoller({ enabled: psx });
  useTradingSocket({ enabled: psx });
  // Actions only: the frame shows no price, so a selection that moves must not render it.
  const { openOrderForSide } = useOrderTicketActions();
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
          {psx ? <DockingWorkspace components={panelComponents} /> : <PmexPanel />}
        </main>
        {psx && <StatusFooter />}
      </div>
    </WorkspaceProvider>
  );
}
