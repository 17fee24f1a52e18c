// The PMEX order window: modes, the order form with check-then-place, one-click trading,
// the tick chart and the depth of market of one contract.
import { useEffect, useRef, useState } from "react";

import { errorText } from "../format";
import { isRecord } from "../services/values";
import { PmexDepthLadder, PmexTickChart } from "./charts";
import type { PmexGateway } from "../services/pmexGateway";
import { appendTick } from "./live";
import {
  ORDER_MODES,
  buildOrderRequest,
  createCheckGate,
  initialForm,
  isPendingMode,
  placeLabel,
  placesPending,
  volumeProblem,
  type OrderForm,
  type OrderMode,
  type Side,
} from "./orderForm";
import { firstValue, formatFixed, listOf, type Row } from "./rules";

const TICK_KEYS = ["items", "ticks"];
const TICKS_EVERY_MS = 2500;
const BOOK_EVERY_MS = 1000;

export interface WorkbenchProps {
  client: PmexGateway;
  symbol: string;
  side?: Side;
  watchList: readonly string[];
  quotes: Readonly<Record<string, Row>>;
  positions: Row[];
  /** Volume steps by symbol, where the gateway states them. */
  volumeSteps?: Readonly<Record<string, number>>;
  onClose: () => void;
  onDone: () => void;
}

export function PmexOrderWorkbench(props: WorkbenchProps) {
  const { client } = props;
  const [symbol, setSymbol] = useState(props.symbol);
  const [mode, setModeState] = useState<OrderMode>("MARKET");
  const [form, setForm] = useState<OrderForm>(() => initialForm(props.side ?? "BUY"));
  const gate = useRef(createCheckGate()).current;
  const [held, setHeld] = useState(gate.held());
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const [notice, setNotice] = useState("");
  const [ticks, setTicks] = useState<Row[]>([]);
  const [candles, setCandles] = useState<Row[]>([]);
  const [book, setBook] = useState<Row[]>([]);
  const [depthError, setDepthError] = useState("");

  const quote = props.quotes[symbol];
  const position = props.positions.find((p) => p.symbol === symbol);

  const forget = () => {
    gate.edit();
    setHeld(null);
  };
  const edit = (change: Partial<OrderForm>) => {
    setForm((f) => ({ ...f, ...change }));
    forget();
    setError("");
    setNotice("");
  };
  const setMode = (m: OrderMode) => {
    setModeState(m);
    forget();
    setError("");
    setNotice("");
  };
  const changeSymbol = (s: string) => {
    setSymbol(s);
    forget();
    setError("");
  };

  useEffect(() => {
    setTicks([]);
    setCandles([]);
    setBook([]);
  }, [symbol]);

  // Quotes arrive from the terminal; only a new quote of this symbol adds a tick.
  const lastQuote = useRef<Row | undefined>(undefined);
  useEffect(() => {
    const previous = lastQuote.current;
    lastQuote.current = quote;
    setTicks((t) => appendTick(t, previous, quote, Date.now()));
  }, [quote]);

  const loadTicks = (alive: () => boolean) =>
    client.pmexTicks(symbol, 300, "ALL").then((a) => {
      if (alive()) setTicks(listOf(a, TICK_KEYS));
    });

  useEffect(() => {
    let live = true;
    const alive = () => live;
    const load = () => {
      const t = loadTicks(alive);
      const r = client.pmexRates(symbol, "M1", 200, 0).then((a) => {
        if (live) setCandles(listOf(a, TICK_KEYS));
      });
      Promise.allSettled([t, r]).then(([ts, rs]) => {
        if (live && ts.status === "rejected" && rs.status === "rejected") setError(errorText(ts.reason));
      });
    };
    load();
    const timer = setInterval(load, TICKS_EVERY_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [symbol, client]);

  useEffect(() => {
    let live = true;
    let subscribed = false;
    let released = false;
    let timer: ReturnType<typeof setInterval> | undefined;
    setDepthError("");
    // Released once, whether the window closes before or after the subscription answers.
    const release = () => {
      if (!subscribed || released) return;
      released = true;
      client.pmexBookRelease(symbol).catch(() => undefined);
    };
    client.pmexBookSubscribe(symbol).then(
      () => {
        subscribed = true;
        if (!live) return release();
        const poll = () =>
          client.pmexBook(symbol).then(
            (a) => {
              if (!live) return;
              setBook(listOf(a, TICK_KEYS));
              setDepthError("");
            },
            (e) => {
              if (live) setDepthError(errorText(e));
            },
          );
        poll();
        timer = setInterval(poll, BOOK_EVERY_MS);
      },
      (e) => {
        if (live) setDepthError(errorText(e));
      },
    );
    return () => {
      live = false;
      if (timer) clearInterval(timer);
      release();
    };
  }, [symbol, client]);

  const volumeRefused = () => {
    const problem = volumeProblem(form.volume, props.volumeSteps?.[symbol] ?? null);
    if (problem) setError(problem);
    return problem !== null;
  };

  const check = async () => {
    if (volumeRefused()) {
      setNotice("");
      return;
    }
    setBusy(true);
    setError("");
    setNotice("");
    const request = buildOrderRequest(symbol, mode, form);
    const hold = gate.begin(request);
    try {
      const answer = await client.pmexCheckOrder(request);
      if (hold(answer)) {
        setHeld(gate.held());
        setNotice("Order check passed. Review and place the demo order.");
      }
    } catch (e) {
      gate.drop();
      setHeld(null);
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  const place = async (side: Side, oneClick: boolean) => {
    const checked = gate.held();
    if (!oneClick && !checked) {
      setError("Check the order before placing it.");
      return;
    }
    if (volumeRefused()) return;
    // Exactly what was checked goes out; one-click orders are built now.
    const request = oneClick ? buildOrderRequest(symbol, mode, form, side, true) : checked!.request;
    if (!window.confirm(`Place demo ${request.action} ${oneClick ? "market " : ""}order for ${form.volume} ${request.symbol}?`)) return;
    setBusy(true);
    setError("");
    setNotice("");
    try {
      const answer = placesPending(mode, oneClick) ? await client.pmexPlacePending(request) : await client.pmexSendOrder(request);
      const ticket = isRecord(answer) ? firstValue(answer, ["order", "deal", "ticket"]) : undefined;
      setNotice(`Order accepted${ticket !== undefined ? ` · ticket ${String(ticket)}` : ""}.`);
      gate.drop();
      setHeld(null);
      props.onDone();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  const closePosition = async () => {
    if (!position) return;
    const ticket = firstValue(position, ["ticket", "position"]);
    if (!window.confirm(`Close demo position ${String(ticket)} for ${symbol}?`)) return;
    setBusy(true);
    setError("");
    try {
      await client.pmexClosePosition(ticket);
      setNotice(`Position ${String(ticket)} closed.`);
      props.onDone();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  const pending = isPendingMode(mode);
  const preflight = isRecord(held?.answer) && isRecord(held.answer.preflight) ? held.answer.preflight : {};
  const heldAnswer = isRecord(held?.answer) ? held.answer : {};
  const field = (label: string, input: React.ReactNode) => (
    <label className="pmex-field">
      <span>{label}</span>
      {input}
    </label>
  );
  const volumeInput = (
    <input
      type="number"
      min={0.01}
      step={0.01}
      value={form.volume}
      aria-label="Volume"
      onChange={(e) => edit({ volume: e.target.value })}
    />
  );

  let main: React.ReactNode;
  if (mode === "ONE_CLICK") {
    main = (
      <div className="pmex-one-click">
        <h3>One Click Trading</h3>
        <p>Market execution using the newest PMEX quote. The server still checks the request before sending it to MT5.</p>
        {field("Volume", volumeInput)}
        <div className="pmex-one-click-buttons">
          <button type="button" className="pmex-sell" disabled={busy} onClick={() => place("SELL", true)}>
            SELL {formatFixed(quote?.bid, 4)}
          </button>
          <button type="button" className="pmex-buy" disabled={busy} onClick={() => place("BUY", true)}>
            BUY {formatFixed(quote?.ask, 4)}
          </button>
        </div>
      </div>
    );
  } else if (mode === "DEPTH") {
    main = (
      <div>
        <h3>Depth of Market</h3>
        <PmexDepthLadder rows={book} error={depthError} />
      </div>
    );
  } else {
    main = (
      <div className="pmex-form-pane">
        <form className="pmex-form" onSubmit={(e) => e.preventDefault()}>
          {field(
            "Symbol",
            <select value={symbol} aria-label="Symbol" onChange={(e) => changeSymbol(e.target.value)}>
              {[...new Set([...props.watchList, symbol])].map((s) => (
                <option key={s}>{s}</option>
              ))}
            </select>,
          )}
          {field("Volume", volumeInput)}
          {field(
            "Direction",
            <div className="pmex-direction">
              {(["SELL", "BUY"] as const).map((s) => (
                <button key={s} type="button" className={form.side === s ? "is-active" : undefined} onClick={() => edit({ side: s })}>
                  {s === "SELL" ? "Sell" : "Buy"}
                </button>
              ))}
            </div>,
          )}
          {field(
            "Fill policy",
            <select value={form.fill} aria-label="Fill policy" onChange={(e) => edit({ fill: e.target.value })}>
              <option value="RETURN">Return</option>
              <option value="FOK">Fill or Kill</option>
              <option value="IOC">Immediate or Cancel</option>
            </select>,
          )}
          {pending &&
            field("Price", <input type="number" aria-label="Price" value={form.price} onChange={(e) => edit({ price: e.target.value })} />)}
          {mode === "STOP_LIMIT" &&
            field(
              "Stop Limit price",
              <input
                type="number"
                aria-label="Stop Limit price"
                value={form.stopLimit}
                onChange={(e) => edit({ stopLimit: e.target.value })}
              />,
            )}
          {field(
            "Stop Loss",
            <input
              type="number"
              placeholder="0.000"
              aria-label="Stop Loss"
              value={form.sl}
              onChange={(e) => edit({ sl: e.target.value })}
            />,
          )}
          {field(
            "Take Profit",
            <input
              type="number"
              placeholder="0.000"
              aria-label="Take Profit"
              value={form.tp}
              onChange={(e) => edit({ tp: e.target.value })}
            />,
          )}
          {field(
            "Expiration",
            <select value={form.timePolicy} aria-label="Expiration" onChange={(e) => edit({ timePolicy: e.target.value })}>
              <option value="GTC">GTC</option>
              <option value="DAY">Day</option>
            </select>,
          )}
          {field(
            "Expiration date",
            <input
              disabled
              value="Available after API upgrade"
              title="Specified expiry time is not exposed by the current PMEX order API"
              readOnly
            />,
          )}
          {field(
            "Comment",
            <input
              maxLength={31}
              placeholder="Quill Moor PMEX"
              aria-label="Comment"
              value={form.comment}
              onChange={(e) => edit({ comment: e.target.value })}
            />,
          )}
          {field(
            "Deviation",
            <input
              type="number"
              min={0}
              aria-label="Deviation"
              value={form.deviation}
              onChange={(e) => edit({ deviation: e.target.value })}
            />,
          )}
        </form>
        <PmexTickChart ticks={ticks} candles={candles} symbol={symbol} />
      </div>
    );
  }

  return (
    <div className="pmex-workbench-backdrop">
      <div className="pmex-workbench" role="dialog" aria-label={`Order for ${symbol}`}>
        <header className="pmex-workbench-title">
          <span>Order: {symbol}</span>
          <button type="button" aria-label="Close order window" onClick={props.onClose}>
            ×
          </button>
        </header>
        <div className="pmex-workbench-body">
          <nav className="pmex-modes">
            {ORDER_MODES.map((m) => (
              <button key={m.key} type="button" className={m.key === mode ? "is-active" : undefined} onClick={() => setMode(m.key)}>
                <span>{m.icon}</span> {m.label}
              </button>
            ))}
          </nav>
          <div className="pmex-main">
            {main}
            {error && (
              <div className="pmex-error" role="alert">
                {error}
              </div>
            )}
            {notice && <div className="pmex-notice">{notice}</div>}
            {held && (
              <div className="pmex-margin">
                Margin required {formatFixed(firstValue(preflight, ["margin_required", "margin"]) ?? heldAnswer.margin)} · Free margin{" "}
                {formatFixed(preflight.margin_free)}
              </div>
            )}
            {mode !== "ONE_CLICK" && mode !== "DEPTH" && (
              <div className="pmex-bottom-bar">
                <span className="pmex-big-quote">
                  {formatFixed(quote?.bid, 4)} / {formatFixed(quote?.ask, 4)}
                </span>
                <button type="button" onClick={() => loadTicks(() => true).catch((e) => setError(errorText(e)))}>
                  Refresh ticks
                </button>
                <button type="button" disabled={busy} onClick={check}>
                  {busy ? "Working…" : "Check order"}
                </button>
                <button
                  type="button"
                  className={form.side === "SELL" ? "pmex-sell" : "pmex-buy"}
                  disabled={busy || !held}
                  onClick={() => place(form.side, false)}
                >
                  {placeLabel(mode, form.side)}
                </button>
              </div>
            )}
          </div>
          <aside className="pmex-right">
            <PmexTickChart ticks={ticks} candles={candles} symbol={symbol} />
            <PmexDepthLadder rows={book} error={depthError} />
            <div className="pmex-right-buttons">
              <button type="button" className="pmex-sell" disabled={busy} onClick={() => place("SELL", true)}>
                Sell
              </button>
              <button type="button" disabled={busy || !position} onClick={closePosition}>
                Close
              </button>
              <button type="button" className="pmex-buy" disabled={busy} onClick={() => place("BUY", true)}>
                Buy
              </button>
            </div>
          </aside>
        </div>
      </div>
    </div>
  );
}
