// The PMEX trading screen: account, Market Watch, four charts, the trading table and the
// order workbench, kept current by the refresh cycles.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";

import { useAppSelector } from "../app/store";
import { useQuoteStore } from "../market/quoteStore";
import { useServices } from "../services";
import { errorText } from "../format";
import { FlashingQuote } from "./FlashingQuote";
import { PMEX_TIMEFRAMES, PmexChart, type ChartSetting } from "./charts";
import { chartNote, pairKey, useChartBars } from "./chartData";
import type { PmexGateway } from "../services/pmexGateway";
import { finiteNumber } from "../services/values";
import { PMEX_STREAM_SYMBOL_LIMIT } from "./live";
import { PmexAccountPanel, PmexMarketWatch, PmexTradingTable, accountOf, currencyOf, type TableTab } from "./panels";
import { PmexOrderWorkbench } from "./PmexOrderWorkbench";
import { createLatestGate, mapLimited } from "./refresh";
import { firstValue, formatFixed, listOf, symbolName, type Row } from "./rules";
import { pmexQuotes, usePmexMarketStream } from "./useMarketStream";
import { recordOrNothing, refusedAnswerSchema } from "./schema";
import { volumeStepOf, type Side } from "./orderForm";
import "./pmex.css";

export const DEFAULT_PMEX_SYMBOLS = ["GOLDEURCHF-OC26", "CRUDE10-OC26", "GO10OZ-DE26", "GOLDUSDJPY-OC26"];
export const DEFAULT_PMEX_CHARTS: ChartSetting[] = [
  { symbol: "GOLDEURCHF-OC26", timeframe: "M1" },
  { symbol: "CRUDE10-OC26", timeframe: "M5" },
  { symbol: "GO10OZ-DE26", timeframe: "M15" },
  { symbol: "GOLDUSDJPY-OC26", timeframe: "H1" },
];
const TRADING_EVERY_MS = 5000;
const REST_QUOTES_EVERY_MS = 2500;
const ENABLE_BATCH = 10;
const TICK_CALLS_IN_FLIGHT = 4;
const QUOTE_KEYS = ["ticks", "items"];
const POLL_STATUSES = new Set(["fallback", "error", "closed"]);

/** Enables symbols for live quotes, ten calls at a time; the ones refused are returned. */
export async function enableLiveSymbols(client: PmexGateway, names: readonly string[], enabled: Set<string>): Promise<string[]> {
  const todo = names.filter((n) => !enabled.has(n));
  const failed: string[] = [];
  for (let i = 0; i < todo.length; i += ENABLE_BATCH) {
    const batch = todo.slice(i, i + ENABLE_BATCH);
    const results = await Promise.allSettled(batch.map((s) => client.pmexSelectSymbol(s, true)));
    results.forEach((r, j) => {
      const ok = r.status === "fulfilled" && !refusedAnswerSchema.parse(r.value);
      if (ok) enabled.add(batch[j]!);
      else failed.push(batch[j]!);
    });
  }
  return failed;
}

function mergeQuotes(prev: Record<string, Row>, rows: Row[], key: (r: Row) => string): Record<string, Row> {
  let next = prev;
  for (const r of rows) {
    const name = key(r);
    if (!name) continue;
    if (next === prev) next = { ...prev };
    next[name] = r;
  }
  return next;
}

/** The volume step of each contract whose record states one. */
function volumeStepsOf(records: readonly Row[]): Record<string, number> {
  const steps: Record<string, number> = {};
  for (const r of records) {
    const step = volumeStepOf(r);
    if (step !== null && symbolName(r)) steps[symbolName(r)] = step;
  }
  return steps;
}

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

export function PmexTerminal() {
  const client = useServices().pmex;
  const [dashboard, setDashboard] = useState<unknown>(null);
  const [watchList, setWatchList] = useState<string[]>(DEFAULT_PMEX_SYMBOLS);
  const [restQuotes, setRestQuotes] = useState<Record<string, Row>>({});
  const [volumeSteps, setVolumeSteps] = useState<Record<string, number>>({});
  const [charts, setCharts] = useState<ChartSetting[]>(DEFAULT_PMEX_CHARTS);
  const [activeChart, setActiveChart] = useState(0);
  // The gateway's own contract list, once it has sent one.
  const [listed, setListed] = useState<ReadonlySet<string> | null>(null);
  const [active, setActive] = useState(DEFAULT_PMEX_SYMBOLS[0]!);
  const [positions, setPositions] = useState<Row[]>([]);
  const [orders, setOrders] = useState<Row[]>([]);
  const [historyOrders, setHistoryOrders] = useState<Row[]>([]);
  const [deals, setDeals] = useState<Row[]>([]);
  const [tab, setTab] = useState<TableTab>("positions");
  const [search, setSearch] = useState("");
  const [workbench, setWorkbench] = useState<{ open: boolean; side: Side; opened: number }>({ open: false, side: "BUY", opened: 0 });
  const [error, setError] = useState("");
  const [refreshing, setRefreshing] = useState(false);
  const enabled = useRef(new Set<string>());
  const gate = useRef(createLatestGate()).current;
  const alive = useRef(true);
  const watchRef = useRef(watchList);
  watchRef.current = watchList;
  const quoteStore = useQuoteStore();

  useEffect(() => {
    alive.current = true;
    // A new session starts from the gateway's quotes, not the last session's.
    pmexQuotes(quoteStore).clear();
    return () => {
      alive.current = false;
    };
  }, [quoteStore]);

  const stream = usePmexMarketStream(watchList, watchList.length > 0);
  const quotes = useMemo(() => ({ ...restQuotes, ...stream.quotes }), [restQuotes, stream.quotes]);
  const fail = useCallback((e: unknown) => {
    if (alive.current) setError(errorText(e));
  }, []);

  const load = useCallback(
    (list: string, call: () => Promise<unknown>, apply: (answer: unknown) => void) => {
      const accept = gate.begin(list);
      return call().then((answer) => {
        if (alive.current) accept(() => apply(answer));
      }, fail);
    },
    [gate, fail],
  );

  const tradingRefresh = useCallback(
    () =>
      Promise.all([
        load(
          "positions",
          () => client.pmexPositions(),
          (a) => setPositions(listOf(a)),
        ),
        load(
          "orders",
          () => client.pmexOrders(),
          (a) => setOrders(listOf(a)),
        ),
      ]),
    [client, load],
  );

  const afterChange = useCallback(() => {
    // What was polled before the change must not undo it.
    gate.invalidate("positions");
    gate.invalidate("orders");
    return tradingRefresh();
  }, [gate, tradingRefresh]);

  const applySymbols = useCallback(
    async (answer: unknown) => {
      const records = listOf(answer).filter((r) => !String(r.path ?? "").includes("Expired"));
      const names = [...new Set(records.map(symbolName).filter((n) => n !== ""))];
      setVolumeSteps(volumeStepsOf(records));
      const priced = records.filter((r) => symbolName(r) && (finiteNumber(r.bid) !== undefined || finiteNumber(r.ask) !== undefined));
      setRestQuotes((q) => mergeQuotes(q, priced, symbolName));
      if (names.length === 0) return;
      const failed = await enableLiveSymbols(client, names, enabled.current);
      try {
        const batch = await client.pmexTicksBatch(names.slice(0, PMEX_STREAM_SYMBOL_LIMIT));
        if (alive.current) setRestQuotes((q) => mergeQuotes(q, listOf(batch, QUOTE_KEYS), (r) => String(r.symbol ?? "")));
      } catch {
        // The stream or the next poll brings the quotes.
      }
      if (!alive.current) return;
      setWatchList(names);
      setListed(new Set(names));
      if (failed.length > 0) setError(`${failed.length} contracts could not be enabled for live quotes.`);
    },
    [client],
  );

  const fullRefresh = useCallback(async () => {
    setRefreshing(true);
    setError("");
    await Promise.all([
      load("dashboard", () => client.pmexDashboard(), setDashboard),
      client.pmexSymbols("", "", 5000, 0).then(applySymbols, fail),
      load(
        "historyOrders",
        () => client.pmexHistoryOrders(),
        (a) => setHistoryOrders(listOf(a)),
      ),
      load(
        "deals",
        () => client.pmexHistoryDeals(),
        (a) => setDeals(listOf(a)),
      ),
    ]);
    await tradingRefresh();
    if (alive.current) setRefreshing(false);
  }, [client, load, applySymbols, fail, tradingRefresh]);

  useEffect(() => {
    void fullRefresh();
    const timer = setInterval(() => void tradingRefresh(), TRADING_EVERY_MS);
    return () => clearInterval(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const restRefresh = useCallback(async () => {
    const symbols = watchRef.current.slice(0, PMEX_STREAM_SYMBOL_LIMIT);
    if (symbols.length === 0) return;
    let rows: Row[];
    try {
      rows = listOf(await client.pmexTicksBatch(symbols), QUOTE_KEYS);
    } catch {
      const results = await mapLimited(symbols, TICK_CALLS_IN_FLIGHT, (s) => client.pmexTick(s));
      rows = results.flatMap((r) => {
        const row = r.status === "fulfilled" ? recordOrNothing.parse(r.value) : null;
        return row ? [row] : [];
      });
      const firstFailure = results.find((r) => r.status === "rejected");
      if (rows.length === 0 && firstFailure) fail((firstFailure as PromiseRejectedResult).reason);
    }
    if (alive.current) setRestQuotes((q) => mergeQuotes(q, rows, (r) => String(r.symbol ?? "")));
  }, [client, fail]);

  const watchKey = watchList.join("\n");
  useEffect(() => {
    void restRefresh();
  }, [watchKey, restRefresh]);

  const polling = POLL_STATUSES.has(stream.status);
  useEffect(() => {
    if (!polling) return;
    const timer = setInterval(() => void restRefresh(), REST_QUOTES_EVERY_MS);
    return () => clearInterval(timer);
  }, [polling, restRefresh]);

  const bars = useChartBars(client, charts, listed);

  const openWorkbench = (side: Side, symbol = active) => {
    setActive(symbol);
    setWorkbench((w) => ({ open: true, side, opened: w.opened + 1 }));
  };
  const selectContract = (symbol: string) => {
    setActive(symbol);
    setCharts((cs) => cs.map((c, i) => (i === activeChart ? { ...c, symbol } : c)));
  };
  const changeChart = (index: number, setting: ChartSetting) => {
    setCharts((cs) => cs.map((c, i) => (i === index ? setting : c)));
    setActive(setting.symbol);
  };

  const closePosition = async (row: Row) => {
    const ticket = firstValue(row, ["ticket", "position"]);
    if (!window.confirm(`Close demo position ${String(ticket ?? "—")} for ${String(row.symbol ?? "—")}?`)) return;
    try {
      await client.pmexClosePosition(ticket);
      await afterChange();
    } catch (e) {
      fail(e);
    }
  };
  const cancelOrder = async (row: Row) => {
    const ticket = firstValue(row, ["ticket", "order"]);
    if (!window.confirm(`Cancel demo pending order ${String(ticket ?? "—")} for ${String(row.symbol ?? "—")}?`)) return;
    try {
      await client.pmexCancelOrder(ticket, "Quillmoor cancel");
      await afterChange();
    } catch (e) {
      fail(e);
    }
  };

  const account = accountOf(dashboard);
  const currency = currencyOf(account);
  const activeQuote = quotes[active];
  const open = stream.status === "open";

  return (
    <div className="pmex-terminal" data-testid="pmex-terminal">
      <header className="pmex-toolbar">
        <span className="pmex-mark">▥</span>
        <div className="pmex-active">
          <small>ACTIVE CONTRACT</small>
          <strong data-testid="pmex-active-contract">{active}</strong>
        </div>
        <div className="pmex-toolbar-quote">
          <small>Bid</small>
          <FlashingQuote value={activeQuote?.bid} />
        </div>
        <div className="pmex-toolbar-quote">
          <small>Ask</small>
          <FlashingQuote value={activeQuote?.ask} />
        </div>
        <button type="button" disabled={refreshing} onClick={() => void fullRefresh()}>
          {refreshing ? "Refreshing…" : "↻ Refresh"}
        </button>
        <button type="button" className="pmex-sell" onClick={() => openWorkbench("SELL")}>
          SELL
        </button>
        <button type="button" className="pmex-buy" onClick={() => openWorkbench("BUY")}>
          BUY
        </button>
        <button type="button" onClick={() => openWorkbench("BUY")}>
          ＋ New order
        </button>
        <div className="pmex-timeframes">
          {PMEX_TIMEFRAMES.map((tf) => (
            <button
              key={tf}
              type="button"
              className={charts[activeChart]?.timeframe === tf ? "is-active" : undefined}
              onClick={() => changeChart(activeChart, { ...charts[activeChart]!, timeframe: tf })}
            >
              {tf}
            </button>
          ))}
        </div>
      </header>
      {error && (
        <div className="pmex-banner" role="alert" data-testid="pmex-error">
          <span>{error}</span>
          <button type="button" aria-label="Dismiss" onClick={() => setError("")}>
            ×
          </button>
        </div>
      )}
      <div className="pmex-mainarea">
        <div className="pmex-left">
          <PmexAccountPanel account={account} />
          <PmexMarketWatch
            watchList={watchList}
            quotes={quotes}
            active={active}
            onSelect={selectContract}
            onOrder={(s) => openWorkbench("BUY", s)}
            search={search}
            setSearch={setSearch}
            onSearch={() => setSearch((s) => s.trim())}
            status={stream.status}
            subscribedCount={stream.subscribedCount}
          />
        </div>
        <div className="pmex-charts">
          {charts.map((c, i) => (
            <PmexChart
              key={i}
              setting={c}
              bars={bars[pairKey(c)]?.answer}
              note={chartNote(c, bars[pairKey(c)], listed)}
              watchList={watchList}
              active={i === activeChart}
              onActivate={() => {
                setActiveChart(i);
                setActive(c.symbol);
              }}
              onChange={(s) => changeChart(i, s)}
            />
          ))}
        </div>
      </div>
      <PmexTradingTable
        tab={tab}
        setTab={setTab}
        positions={positions}
        orders={orders}
        history={historyOrders}
        deals={deals}
        onClose={closePosition}
        onCancel={cancelOrder}
      />
      <footer className="pmex-status">
        <span className={`pmex-dot${open ? "" : " is-fallback"}`} />
        <span data-testid="pmex-stream-status">{` PMEX market stream: ${stream.status}`}</span>
        <span>
          Balance {formatFixed(account.balance)} {currency}
        </span>
        <span>
          Equity {formatFixed(account.equity)} {currency}
        </span>
        <span>{open ? "Live updates · 200 ms stream" : "REST fallback · 2.5s"}</span>
      </footer>
      {workbench.open && (
        <PmexOrderWorkbench
          key={workbench.opened}
          client={client}
          symbol={active}
          side={workbench.side}
          watchList={watchList}
          quotes={quotes}
          positions={positions}
          volumeSteps={volumeSteps}
          onClose={() => setWorkbench((w) => ({ ...w, open: false }))}
          onDone={() => void afterChange()}
        />
      )}
    </div>
  );
}
