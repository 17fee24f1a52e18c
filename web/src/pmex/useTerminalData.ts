// The PMEX terminal's refresh cycles and position and order actions. Answers go into the
// screen state through its reducer; a gate drops answers that a newer load overtook.
import { useCallback, useEffect, useRef, type Dispatch, type RefObject } from "react";

import { errorText } from "../format";
import { useQuoteStore } from "../market/quoteStore";
import type { PmexGateway } from "../services/pmexGateway";
import { PMEX_STREAM_SYMBOL_LIMIT } from "./live";
import { createLatestGate, mapLimited } from "./refresh";
import { firstValue, listOf, type Row } from "./rules";
import { recordOrNothing, refusedAnswerSchema } from "./schema";
import { contractNames, liveContracts, type TerminalEvent, type TradingList } from "./terminalState";
import { pmexQuotes } from "./useMarketStream";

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

/** Quote rows from single tick calls; the first failure when none answered. */
async function singleTicks(client: PmexGateway, symbols: string[]): Promise<{ rows: Row[]; failure: unknown }> {
  const results = await mapLimited(symbols, TICK_CALLS_IN_FLIGHT, (s) => client.pmexTick(s));
  const rows = results.flatMap((r) => {
    const row = r.status === "fulfilled" ? recordOrNothing.parse(r.value) : null;
    return row ? [row] : [];
  });
  const firstFailure = results.find((r): r is PromiseRejectedResult => r.status === "rejected");
  return { rows, failure: rows.length === 0 && firstFailure ? firstFailure.reason : undefined };
}

/** False once the screen is gone; a new session also starts from the gateway's quotes. */
export function useAlive(): RefObject<boolean> {
  const alive = useRef(true);
  const quoteStore = useQuoteStore();
  useEffect(() => {
    alive.current = true;
    pmexQuotes(quoteStore).clear();
    return () => {
      alive.current = false;
    };
  }, [quoteStore]);
  return alive;
}

export interface TerminalDataInput {
  /** From `useAlive`, called before the stream starts so the quote reset comes first. */
  alive: RefObject<boolean>;
  client: PmexGateway;
  dispatch: Dispatch<TerminalEvent>;
  watchList: readonly string[];
  streamStatus: string;
}

export function useTerminalData({ alive, client, dispatch, watchList, streamStatus }: TerminalDataInput) {
  const enabled = useRef(new Set<string>());
  const gate = useRef(createLatestGate()).current;
  const watchRef = useRef(watchList);
  watchRef.current = watchList;

  const fail = useCallback(
    (e: unknown) => {
      if (alive.current) dispatch({ type: "failed", text: errorText(e) });
    },
    [alive, dispatch],
  );

  const load = useCallback(
    (list: string, call: () => Promise<unknown>, apply: (answer: unknown) => void) => {
      const accept = gate.begin(list);
      return call().then((answer) => {
        if (alive.current) accept(() => apply(answer));
      }, fail);
    },
    [gate, alive, fail],
  );
  const loadList = useCallback(
    (list: TradingList, call: () => Promise<unknown>) => load(list, call, (answer) => dispatch({ type: "list", list, answer })),
    [load, dispatch],
  );

  const tradingRefresh = useCallback(
    () => Promise.all([loadList("positions", () => client.pmexPositions()), loadList("orders", () => client.pmexOrders())]),
    [client, loadList],
  );

  const afterChange = useCallback(() => {
    // What was polled before the change must not undo it.
    gate.invalidate("positions");
    gate.invalidate("orders");
    return tradingRefresh();
  }, [gate, tradingRefresh]);

  const applySymbols = useCallback(
    async (answer: unknown) => {
      const records = liveContracts(answer);
      const names = contractNames(records);
      dispatch({ type: "contractsListed", records });
      if (names.length === 0) return;
      const failed = await enableLiveSymbols(client, names, enabled.current);
      try {
        const batch = await client.pmexTicksBatch(names.slice(0, PMEX_STREAM_SYMBOL_LIMIT));
        if (alive.current) dispatch({ type: "quotes", rows: listOf(batch, QUOTE_KEYS), keyedBy: "symbol" });
      } catch {
        // The stream or the next poll brings the quotes.
      }
      if (!alive.current) return;
      dispatch({ type: "watchListed", names });
      if (failed.length > 0) dispatch({ type: "failed", text: `${failed.length} contracts could not be enabled for live quotes.` });
    },
    [client, alive, dispatch],
  );

  const fullRefresh = useCallback(async () => {
    dispatch({ type: "refreshing", on: true });
    await Promise.all([
      load(
        "dashboard",
        () => client.pmexDashboard(),
        (answer) => dispatch({ type: "dashboard", answer }),
      ),
      client.pmexSymbols("", "", 5000, 0).then(applySymbols, fail),
      loadList("historyOrders", () => client.pmexHistoryOrders()),
      loadList("deals", () => client.pmexHistoryDeals()),
    ]);
    await tradingRefresh();
    if (alive.current) dispatch({ type: "refreshing", on: false });
  }, [client, load, loadList, applySymbols, fail, tradingRefresh, alive, dispatch]);

  useEffect(() => {
    void fullRefresh();
    const timer = setInterval(() => void tradingRefresh(), TRADING_EVERY_MS);
    return () => clearInterval(timer);
    // One refresh cycle per terminal, started when it opens: a callback's new identity must
    // not start a second full refresh beside the running one.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const restRefresh = useCallback(async () => {
    const symbols = watchRef.current.slice(0, PMEX_STREAM_SYMBOL_LIMIT);
    if (symbols.length === 0) return;
    let rows: Row[];
    try {
      rows = listOf(await client.pmexTicksBatch(symbols), QUOTE_KEYS);
    } catch {
      const single = await singleTicks(client, symbols);
      rows = single.rows;
      if (single.failure !== undefined) fail(single.failure);
    }
    if (alive.current) dispatch({ type: "quotes", rows, keyedBy: "symbol" });
  }, [client, fail, alive, dispatch]);

  const watchKey = watchList.join("\n");
  useEffect(() => {
    void restRefresh();
  }, [watchKey, restRefresh]);

  const polling = POLL_STATUSES.has(streamStatus);
  useEffect(() => {
    if (!polling) return;
    const timer = setInterval(() => void restRefresh(), REST_QUOTES_EVERY_MS);
    return () => clearInterval(timer);
  }, [polling, restRefresh]);

  const closePosition = useCallback(
    async (row: Row) => {
      const ticket = firstValue(row, ["ticket", "position"]);
      if (!window.confirm(`Close demo position ${String(ticket ?? "—")} for ${String(row.symbol ?? "—")}?`)) return;
      try {
        await client.pmexClosePosition(ticket);
        await afterChange();
      } catch (e) {
        fail(e);
      }
    },
    [client, afterChange, fail],
  );
  const cancelOrder = useCallback(
    async (row: Row) => {
      const ticket = firstValue(row, ["ticket", "order"]);
      if (!window.confirm(`Cancel demo pending order ${String(ticket ?? "—")} for ${String(row.symbol ?? "—")}?`)) return;
      try {
        await client.pmexCancelOrder(ticket, "Quillmoor cancel");
        await afterChange();
      } catch (e) {
        fail(e);
      }
    },
    [client, afterChange, fail],
  );

  return { fullRefresh, afterChange, closePosition, cancelOrder };
}
