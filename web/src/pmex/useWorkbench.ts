// The workbench's effects and actions: tick, candle and depth polling for its contract,
// and check, place and close through the gateway.
import { useCallback, useEffect, useRef, useState, type Dispatch } from "react";

import { errorText } from "../format";
import type { PmexGateway } from "../services/pmexGateway";
import { isRecord } from "../services/values";
import { buildOrderRequest, createCheckGate, placesPending, volumeProblem, type Side } from "./orderForm";
import { firstValue, listOf, type Row } from "./rules";
import type { WorkbenchEvent, WorkbenchState } from "./workbenchState";

const TICK_KEYS = ["items", "ticks"];
const TICKS_EVERY_MS = 2500;
const BOOK_EVERY_MS = 1000;

function loadTicks(client: PmexGateway, symbol: string, dispatch: Dispatch<WorkbenchEvent>, alive: () => boolean) {
  return client.pmexTicks(symbol, 300, "ALL").then((a) => {
    if (alive()) dispatch({ type: "ticks", rows: listOf(a, TICK_KEYS) });
  });
}

/** Ticks and candles at once and every 2.5 s; the error only when both fail. */
function useTickFeed(client: PmexGateway, symbol: string, dispatch: Dispatch<WorkbenchEvent>) {
  useEffect(() => {
    let live = true;
    const alive = () => live;
    const load = () => {
      const t = loadTicks(client, symbol, dispatch, alive);
      const r = client.pmexRates(symbol, "M1", 200, 0).then((a) => {
        if (live) dispatch({ type: "candles", rows: listOf(a, TICK_KEYS) });
      });
      Promise.allSettled([t, r]).then(([ts, rs]) => {
        if (live && ts.status === "rejected" && rs.status === "rejected") dispatch({ type: "failed", text: errorText(ts.reason) });
      });
    };
    load();
    const timer = setInterval(load, TICKS_EVERY_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [symbol, client, dispatch]);
}

/**
 * Quotes arrive from the terminal; only a new quote of this symbol adds a tick. The tick
 * goes in while the quote is rendered, so one flush is one commit of the window, not a
 * second one from an effect.
 */
function useQuoteTicks(quote: Row | undefined, dispatch: Dispatch<WorkbenchEvent>) {
  const [seen, setSeen] = useState<Row | undefined>(undefined);
  if (quote !== seen) {
    setSeen(quote);
    dispatch({ type: "quote", previous: seen, quote, now: Date.now() });
  }
}

/** The book of the contract, once a second after its subscription; released when done. */
function useDepthFeed(client: PmexGateway, symbol: string, dispatch: Dispatch<WorkbenchEvent>) {
  useEffect(() => {
    let live = true;
    let subscribed = false;
    let released = false;
    let timer: ReturnType<typeof setInterval> | undefined;
    dispatch({ type: "depthReset" });
    // Released once, whether the window closes before or after the subscription answers.
    const release = () => {
      if (!subscribed || released) return;
      released = true;
      client.pmexBookRelease(symbol).catch(() => undefined);
    };
    const failed = (e: unknown) => {
      if (live) dispatch({ type: "depthFailed", text: errorText(e) });
    };
    client.pmexBookSubscribe(symbol).then(() => {
      subscribed = true;
      if (!live) return release();
      const poll = () =>
        client.pmexBook(symbol).then((a) => {
          if (live) dispatch({ type: "book", rows: listOf(a, TICK_KEYS) });
        }, failed);
      poll();
      timer = setInterval(poll, BOOK_EVERY_MS);
    }, failed);
    return () => {
      live = false;
      if (timer) clearInterval(timer);
      release();
    };
  }, [symbol, client, dispatch]);
}

export function useWorkbenchFeeds(client: PmexGateway, symbol: string, quote: Row | undefined, dispatch: Dispatch<WorkbenchEvent>) {
  useQuoteTicks(quote, dispatch);
  useTickFeed(client, symbol, dispatch);
  useDepthFeed(client, symbol, dispatch);
  return {
    refreshTicks: () => loadTicks(client, symbol, dispatch, () => true).catch((e) => dispatch({ type: "failed", text: errorText(e) })),
  };
}

export interface WorkbenchOrderInput {
  client: PmexGateway;
  state: WorkbenchState;
  dispatch: Dispatch<WorkbenchEvent>;
  position: Row | undefined;
  volumeSteps: Readonly<Record<string, number>> | undefined;
  onDone: () => void;
}

export function useWorkbenchOrders({ client, state, dispatch, position, volumeSteps, onDone }: WorkbenchOrderInput) {
  const gate = useRef(createCheckGate()).current;
  const { symbol, mode, form } = state;

  // Every edit makes a held check stale, also one whose answer is still on its way. One
  // function for the window's life, so the form renders only when it changes.
  const edit: Dispatch<WorkbenchEvent> = useCallback(
    (event) => {
      if (event.type === "edited" || event.type === "modeChosen" || event.type === "symbolChosen") gate.edit();
      dispatch(event);
    },
    [gate, dispatch],
  );

  const volumeRefused = () => {
    const problem = volumeProblem(form.volume, volumeSteps?.[symbol] ?? null);
    if (problem) dispatch({ type: "failed", text: problem });
    return problem !== null;
  };

  const check = async () => {
    if (volumeRefused()) {
      dispatch({ type: "noticeCleared" });
      return;
    }
    dispatch({ type: "started" });
    const request = buildOrderRequest(symbol, mode, form);
    const hold = gate.begin(request);
    try {
      const answer = await client.pmexCheckOrder(request);
      const held = hold(answer) ? gate.held() : null;
      if (held) dispatch({ type: "checkHeld", held });
    } catch (e) {
      gate.drop();
      dispatch({ type: "checkFailed", text: errorText(e) });
    } finally {
      dispatch({ type: "finished" });
    }
  };

  const place = async (side: Side, oneClick: boolean) => {
    const checked = gate.held();
    if (!oneClick && !checked) {
      dispatch({ type: "failed", text: "Check the order before placing it." });
      return;
    }
    if (volumeRefused()) return;
    // Exactly what was checked goes out; one-click orders are built now.
    const request = oneClick ? buildOrderRequest(symbol, mode, form, side, true) : checked!.request;
    if (!window.confirm(`Place demo ${request.action} ${oneClick ? "market " : ""}order for ${form.volume} ${request.symbol}?`)) return;
    dispatch({ type: "started" });
    try {
      const answer = placesPending(mode, oneClick) ? await client.pmexPlacePending(request) : await client.pmexSendOrder(request);
      const ticket = isRecord(answer) ? firstValue(answer, ["order", "deal", "ticket"]) : undefined;
      gate.drop();
      dispatch({ type: "done", notice: `Order accepted${ticket !== undefined ? ` · ticket ${String(ticket)}` : ""}.`, spendsCheck: true });
      onDone();
    } catch (e) {
      dispatch({ type: "failed", text: errorText(e) });
    } finally {
      dispatch({ type: "finished" });
    }
  };

  const closePosition = async () => {
    if (!position) return;
    const ticket = firstValue(position, ["ticket", "position"]);
    if (!window.confirm(`Close demo position ${String(ticket)} for ${symbol}?`)) return;
    dispatch({ type: "started", keepNotice: true });
    try {
      await client.pmexClosePosition(ticket);
      dispatch({ type: "done", notice: `Position ${String(ticket)} closed.`, spendsCheck: false });
      onDone();
    } catch (e) {
      dispatch({ type: "failed", text: errorText(e) });
    } finally {
      dispatch({ type: "finished" });
    }
  };

  return { edit, check, place, closePosition };
}

export type WorkbenchOrders = ReturnType<typeof useWorkbenchOrders>;
