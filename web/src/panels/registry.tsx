// Which component draws each panel of the catalog; the screen frame hands it to the docking
// workspace, so the workspace itself needs no panel.
// workspace and every undocked window. Views whose panels arrive with later work show an
// empty body until then.
import { createElement, type ComponentType, type FunctionComponent } from "react";
import type { IDockviewPanelProps } from "dockview-react";

import { Accounts } from "../accounts";
import { MarketsBoard } from "../board";
import { Dashboard } from "../dashboard";
import { MarketDepthByOrder, MarketDepthByPrice } from "../depth";
import { ActivityLog, MessageWindow, OutstandingLog, ScripBrowse, TradeLog } from "../logs";
import { CashWithdrawalRequest, ExposureWatch } from "../exposure";
import { DetailedQuote, SectorPerformance, TopMovers } from "../quotes";
import { Messages } from "../messages";
import { Reports } from "../reports";
import { Screener } from "../screener";
import { Settings } from "../settings";
import { TradingPanel } from "../trading";
import { AccountStatement, CashWithdrawalStatement, DailyTradeReport, OrderHistory } from "../statements";
import { MarketWatchPanel } from "../watch";
import { PmexPanel } from "../pmex/PmexTerminal";
import { PANEL_CATALOG } from "../workspace/catalog";
import { PanelVisibleContext, useDockVisibility } from "../panelKit/visibility";

export type PanelView = FunctionComponent<IDockviewPanelProps>;

function emptyView(component: string): PanelView {
  const View: PanelView = () => <div className="workspace-panel-body" data-component={component} />;
  View.displayName = `Panel(${component})`;
  return View;
}

// The docking view hands every panel its own props; the views take none from it (some
// have test-only inputs that those props must not reach).
function built(View: ComponentType, component: string): PanelView {
  const Wrapped: PanelView = ({ api }) => {
    const visible = useDockVisibility(api);
    return <PanelVisibleContext.Provider value={visible}>{createElement(View)}</PanelVisibleContext.Provider>;
  };
  Wrapped.displayName = `Panel(${component})`;
  return Wrapped;
}

// Older full-page views take the terminal palette through this wrapper.
function legacy(View: PanelView, component: string): PanelView {
  const Wrapped: PanelView = (props) => (
    <div className="terminal-panel terminal-panel-legacy" data-component={component}>
      <View {...props} />
    </div>
  );
  Wrapped.displayName = `Legacy(${component})`;
  return Wrapped;
}

const LEGACY = new Set(["dashboard", "markets", "accounts", "trading", "reports", "screener", "pmex", "messages", "settings"]);

// The four extra watch panels show the Market Watch view itself.
const SAME_AS_MARKET_WATCH = new Set(["portfolioWatch", "sectorWatch", "indexWatch", "futureWatch"]);

// The views built so far, by component key; the rest of the catalog shows an empty body.
const BUILT: Readonly<Record<string, ComponentType>> = {
  marketWatch: MarketWatchPanel,
  tradeLog: TradeLog,
  outstandingLog: OutstandingLog,
  activityLog: ActivityLog,
  marketDepthOrder: MarketDepthByOrder,
  marketDepthPrice: MarketDepthByPrice,
  messageWindow: MessageWindow,
  scripBrowse: ScripBrowse,
  detailedQuote: DetailedQuote,
  top30Movers: TopMovers,
  sectorPerformance: SectorPerformance,
  markets: MarketsBoard,
  trading: TradingPanel,
  reports: Reports,
  screener: Screener,
  messages: Messages,
  settings: Settings,
  dashboard: Dashboard,
  accounts: Accounts,
  exposureWatch: ExposureWatch,
  cashWithdrawalRequest: CashWithdrawalRequest,
  dailyTradeReport: DailyTradeReport,
  accountStatement: AccountStatement,
  orderHistory: OrderHistory,
  cashWithdrawalStatement: CashWithdrawalStatement,
  pmex: PmexPanel,
};

function buildRegistry(): Record<string, PanelView> {
  const views: Record<string, PanelView> = {};
  for (const { component } of PANEL_CATALOG) {
    if (SAME_AS_MARKET_WATCH.has(component)) continue;
    const known = BUILT[component];
    const view = known ? built(known, component) : emptyView(component);
    views[component] = LEGACY.has(component) ? legacy(view, component) : view;
  }
  for (const component of SAME_AS_MARKET_WATCH) views[component] = views.marketWatch!;
  return views;
}

export const panelComponents: Readonly<Record<string, PanelView>> = Object.freeze(buildRegistry());
