// The PMEX trading screen: account, Market Watch, four charts, the trading table and the
// order workbench, kept current by the refresh cycles.
import { memo, useCallback, useMemo, useReducer, useRef, type Dispatch } from "react";

import { useAppSelector } from "../app/store";
import { useServices } from "../services";
import { PmexChart, type ChartSetting } from "./charts";
import { chartNote, pairKey, useChartBars } from "./chartData";
import { PmexAccountPanel, PmexMarketWatch, PmexTradingTable, accountOf, currencyOf, type TableTab } from "./panels";
import { PmexOrderWorkbench } from "./PmexOrderWorkbench";
import type { Side } from "./orderForm";
import type { Row } from "./rules";
import { ErrorBanner, StatusLine, TerminalToolbar } from "./TerminalToolbar";
import { initialTerminal, terminalReducer, type TerminalEvent, type TerminalState } from "./terminalState";
import { usePmexMarketStream } from "./useMarketStream";
import { useAlive, useTerminalData } from "./useTerminalData";
import "./pmex.css";

/** The `pmex` panel: the terminal for a PMEX session, a note everywhere else. */
export function PmexPanel() {
  const signedIn = useAppSelector((s) => s.selectedExchange === "PMEX" && s.pmexAuthenticated);
  if (!signedIn) {
    return (
      <div className="pmex-needs-sign-in">
        The PMEX terminal needs a PMEX sign-in. Switch the market to PMEX and sign in to the PMEX gateway.
      </div>
    );
  }
  return <PmexTerminal />;
}

interface ChartGridProps {
  state: TerminalState;
  bars: ReturnType<typeof useChartBars>;
  dispatch: Dispatch<TerminalEvent>;
}

// The charts and the trading table move with their own answers, not with the quotes: they
// sit out the renders of every quote flush.
const ChartGrid = memo(function ChartGrid({ state, bars, dispatch }: ChartGridProps) {
  const { charts, listed, watchList, activeChart } = state;
  return (
    <div className="pmex-charts">
      {charts.map((c, i) => (
        <PmexChart
          key={i}
          setting={c}
          bars={bars[pairKey(c)]?.answer}
          note={chartNote(c, bars[pairKey(c)], listed)}
          watchList={watchList}
          active={i === activeChart}
          onActivate={() => dispatch({ type: "chartActivated", index: i })}
          onChange={(setting: ChartSetting) => dispatch({ type: "chartChanged", index: i, setting })}
        />
      ))}
    </div>
  );
});

const TradingTable = memo(PmexTradingTable);
// The account moves with the dashboard and the status line with the stream's status.
const AccountPanel = memo(PmexAccountPanel);
const Status = memo(StatusLine);

export function PmexTerminal() {
  const client = useServices().pmex;
  const [state, dispatch] = useReducer(terminalReducer, null, initialTerminal);
  const { watchList, restQuotes, active, charts, activeChart, listed, lists, workbench } = state;
  // The hooks' order is the order their effects run in: the quote reset, the stream, the
  // refresh cycles, then the charts.
  const alive = useAlive();
  const stream = usePmexMarketStream(watchList, watchList.length > 0);
  const quotes: Record<string, Row> = useMemo(() => ({ ...restQuotes, ...stream.quotes }), [restQuotes, stream.quotes]);
  const data = useTerminalData({ alive, client, dispatch, watchList, streamStatus: stream.status });
  const bars = useChartBars(client, charts, listed);

  const openWorkbench = (side: Side, symbol = active) => dispatch({ type: "workbenchOpened", side, symbol });
  const account = useMemo(() => accountOf(state.dashboard), [state.dashboard]);
  const setTab = useCallback((tab: TableTab) => dispatch({ type: "tab", tab }), []);
  const setSearch = useCallback((text: string) => dispatch({ type: "search", text }), []);
  const searchTrimmed = useCallback(() => dispatch({ type: "searchTrimmed" }), []);
  const orderWindow = useRef<HTMLDivElement>(null);

  return (
    <div className="pmex-terminal" data-testid="pmex-terminal">
      <TerminalToolbar
        active={active}
        quote={quotes[active]}
        refreshing={state.refreshing}
        chart={charts[activeChart]}
        onRefresh={() => void data.fullRefresh()}
        onOrder={(side) => openWorkbench(side)}
        onTimeframe={(timeframe) => dispatch({ type: "chartChanged", index: activeChart, setting: { ...charts[activeChart]!, timeframe } })}
      />
      <ErrorBanner text={state.error} onDismiss={() => dispatch({ type: "dismissed" })} />
      <div className="pmex-mainarea">
        <div className="pmex-left">
          <AccountPanel account={account} />
          <PmexMarketWatch
            watchList={watchList}
            quotes={quotes}
            active={active}
            onSelect={(symbol) => dispatch({ type: "contractSelected", symbol })}
            onOrder={(s) => openWorkbench("BUY", s)}
            search={state.search}
            setSearch={setSearch}
            onSearch={searchTrimmed}
            status={stream.status}
            subscribedCount={stream.subscribedCount}
            cover={{ ref: orderWindow, open: workbench.open }}
          />
        </div>
        <ChartGrid state={state} bars={bars} dispatch={dispatch} />
      </div>
      <TradingTable
        tab={state.tab}
        setTab={setTab}
        positions={lists.positions}
        orders={lists.orders}
        history={lists.historyOrders}
        deals={lists.deals}
        onClose={data.closePosition}
        onCancel={data.cancelOrder}
      />
      <Status status={stream.status} account={account} currency={currencyOf(account)} />
      {workbench.open && (
        <PmexOrderWorkbench
          key={workbench.opened}
          dialogRef={orderWindow}
          client={client}
          symbol={active}
          side={workbench.side}
          watchList={watchList}
          quotes={quotes}
          positions={lists.positions}
          volumeSteps={state.volumeSteps}
          onClose={() => dispatch({ type: "workbenchClosed" })}
          onDone={() => void data.afterChange()}
        />
      )}
    </div>
  );
}
