// Which component draws each panel of the catalog; the screen frame hands it to the docking
// workspace, so the workspace itself needs no panel.
// workspace and every undocked window. Views whose panels arrive with later work show an
// empty body until then.
import { Suspense, createElement, lazy, type ComponentType, type FunctionComponent } from "react";
import type { IDockviewPanelProps } from "dockview-react";

import { MarketDepthByOrder, MarketDepthByPrice } from "../depth";
import { ActivityLog, MessageWindow, OutstandingLog, ScripBrowse, TradeLog } from "../logs";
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

// A view outside the default layout: its code loads the first time a panel shows it.
function onDemand<M>(load: () => Promise<M>, pick: (m: M) => ComponentType): ComponentType {
  const View = lazy(async () => ({ default: pick(await load()) }));
  const OnDemand = () => (
    <Suspense fallback={<div className="workspace-panel-body" aria-busy="true" />}>
      <View />
    </Suspense>
  );
  return OnDemand;
}

const quotes = () => import("../quotes");
const exposure = () => import("../exposure");
const statements = () => import("../statements");

// The views built so far, by component key; the rest of the catalog shows an empty body.
// The default layout's views (watch, logs, depth) and the PMEX terminal, which the
// screen frame draws too, come with the page.
const BUILT: Readonly<Record<string, ComponentType>> = {
  marketWatch: MarketWatchPanel,
  tradeLog: TradeLog,
  outstandingLog: OutstandingLog,
  activityLog: ActivityLog,
  marketDepthOrder: MarketDepthByOrder,
  marketDepthPrice: MarketDepthByPrice,
  messageWindow: MessageWindow,
  scripBrowse: ScripBrowse,
  detailedQuote: onDemand(quotes, (m) => m.DetailedQuote),
  top30Movers: onDemand(quotes, (m) => m.TopMovers),
  sectorPerformance: onDemand(quotes, (m) => m.SectorPerformance),
  markets: onDemand(
    () => import("../board"),
    (m) => m.MarketsBoard,
  ),
  trading: onDemand(
    () => import("../trading"),
    (m) => m.TradingPanel,
  ),
  reports: onDemand(
    () => import("../reports"),
    (m) => m.Reports,
  ),
  screener: onDemand(
    () => import("../screener"),
    (m) => m.Screener,
  ),
  messages: onDemand(
    () => import("../messages"),
    (m) => m.Messages,
  ),
  settings: onDemand(
    () => import("../settings"),
    (m) => m.Settings,
  ),
  dashboard: onDemand(
    () => import("../dashboard"),
    (m) => m.Dashboard,
  ),
  accounts: onDemand(
    () => import("../accounts"),
    (m) => m.Accounts,
  ),
  exposureWatch: onDemand(exposure, (m) => m.ExposureWatch),
  cashWithdrawalRequest: onDemand(exposure, (m) => m.CashWithdrawalRequest),
  dailyTradeReport: onDemand(statements, (m) => m.DailyTradeReport),
  accountStatement: onDemand(statements, (m) => m.AccountStatement),
  orderHistory: onDemand(statements, (m) => m.OrderHistory),
  cashWithdrawalStatement: onDemand(statements, (m) => m.CashWithdrawalStatement),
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
