// The OMS trading desk of one account: trade session, order ticket, outstanding orders with
// their actions, and the day's fills, activity and trade-out entries.
import { useEffect, useRef, useState } from "react";

import { useAppSelector, useAppStore } from "../app/store";
import { AccountPicker } from "../accounts";
import { jsonText, pathSegment, redactText, redactValue, count } from "../accountsCommon";
import { errorText, formatNumber } from "../format";
import { BusyButton } from "../orders/BusyButton";
import { Card, Cards, Options, fieldsOf } from "../panelKit";
import {
  cancelOrderById,
  endTradeSession,
  pollOrderCommand,
  promptTradingPin,
  routeOrderAction,
  stepTradeSession,
  useServices,
  validateOrder,
  type OrderAction,
} from "../services";
import { isRecord } from "../services/values";
import { FlashBox, PanelLoadNote, RawRowsTable, ReceiptBlock, type Flash, type ReceiptValue } from "../table";
import { liveExchangeAccount } from "./liveAccount";
import {
  LIQUIDATE_CONFIRM,
  PIN_STEPS,
  PREVIEW_PROMPT,
  ROW_CANCEL_DELAY,
  ROW_CANCEL_PROMPT,
  actionMarket,
  amendValues,
  listOf,
  newTicket,
  nonEmptyOrderNos,
  outstandingOrder,
  rowCancel,
  submitAction,
  ticketDraft,
  tradeSessionView,
  type OutstandingOrder,
  type Ticket,
} from "./model";
import { useTradingDesk } from "./useTradingDesk";
import "./trading.css";

type ResultValue = ReceiptValue | { validation: unknown };

const TICKET_MARKETS = ["REG", "FUT", "ODL", "IDX", "PMEX"];
const TIMES_IN_FORCE = ["DAY", "GTC", "IOC", "FOK"];
const FILL_COLUMNS = ["symbol", "side", "price", "volume", "status", "createdAt"];
const ACTIVITY_COLUMNS = ["type", "action", "symbol", "status", "createdAt"];

function plainPrompt(text: string, initial?: string): string | null {
  try {
    return window.prompt(text, initial);
  } catch {
    return null;
  }
}

function ValidationResult({ validation }: { validation: unknown }) {
  const v = isRecord(validation) ? validation : {};
  const passed = v.passed === true;
  const text = `${passed ? "Validation passed" : "Validation failed"}${v.requiresConfirmation === true ? " — confirmation required before submit." : ""}`;
  return (
    <>
      <FlashBox flash={{ ok: passed, text }} />
      <pre className="trading-pre">{jsonText(Array.isArray(v.issues) ? v.issues : [], 2)}</pre>
    </>
  );
}

function ResultArea({ value }: { value: ResultValue | null }) {
  if (value && "validation" in value) return <ValidationResult validation={value.validation} />;
  return <ReceiptBlock value={value} />;
}

export function TradingPanel() {
  const { stateRef, patch } = useAppStore();
  const liveEnabled = useAppSelector((s) => s.liveEnabled);
  const lastCommandId = useAppSelector((s) => s.lastCommandId);
  const services = useServices();
  const { oms } = services;
  const desk = useTradingDesk();
  const [flash, setFlash] = useState<Flash | null>(null);
  const [ticket, setTicket] = useState<Ticket>(() => newTicket(stateRef.current.marketCode, stateRef.current.selectedSymbol));
  const [selection, setSelection] = useState<ReadonlySet<string>>(new Set());
  const [ticketResult, setTicketResult] = useState<ResultValue | null>(null);
  const [blotterResult, setBlotterResult] = useState<ResultValue | null>(null);
  // Every PIN typed here is kept out of what the panel shows.
  const pins = useRef<string[]>([]);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());

  useEffect(() => {
    const pending = timers.current;
    return () => {
      for (const t of pending) clearTimeout(t);
      pending.clear();
    };
  }, []);

  const shown = <V,>(value: V): V => redactValue(value, pins.current) as V;
  const reload = (next: Flash | null = null) => {
    setFlash(next && { ok: next.ok, text: redactText(next.text, pins.current) });
    desk.reload();
  };
  const reloadLater = (ms: number) => {
    const t = setTimeout(() => {
      timers.current.delete(t);
      desk.reload();
    }, ms);
    timers.current.add(t);
  };
  const askPin = async (text: string): Promise<string | null> => {
    const pin = await promptTradingPin(text);
    if (pin) pins.current.push(pin);
    return pin;
  };

  if (desk.loading || desk.error || !desk.data) return <PanelLoadNote loading={desk.loading} error={desk.error} />;
  const { account, data } = desk.data;
  if (account.code === null || data === null) return <p className="trading-note">No entitled account available for trading.</p>;
  const accountCode = account.code;

  const session = tradeSessionView(data.session.ok ? data.session.body : null, liveEnabled);
  const orders: OutstandingOrder[] = data.outstanding.ok ? listOf(data.outstanding.body, "orders").map(outstandingOrder) : [];
  const trades = data.trades.ok ? listOf(data.trades.body, "trades") : [];
  const activity = data.activity.ok ? listOf(data.activity.body, "activity") : [];
  const tradeOut = data.tradeOut.ok ? listOf(data.tradeOut.body, "entries") : [];
  const market = () => actionMarket(ticket, stateRef.current.marketCode);
  const draft = () => ticketDraft(ticket, account.clientCode ?? accountCode);

  const route = async (action: OrderAction, setArea: (v: ResultValue) => void, delay: number | null) => {
    const result = await routeOrderAction(services, action, { accountCode });
    setArea(shown(result.ok ? { receipt: result.receipt } : { error: result.error || "Command failed" }));
    if (result.ok && delay !== null) reloadLater(delay);
    return result;
  };

  // Prompt for the PIN, refuse an empty one with its own text, then route.
  const guarded = async (
    step: { prompt: string; empty: string; delay: number },
    setArea: (v: ResultValue) => void,
    build: (pin: string) => OrderAction,
  ) => {
    const pin = await askPin(step.prompt);
    if (pin === null) return;
    if (pin === "") {
      setArea({ error: step.empty });
      return;
    }
    await route(build(pin), setArea, step.delay);
  };

  const direct = async (send: () => Promise<unknown>, success: (answer: unknown) => string) => {
    try {
      const answer = await send();
      reload({ ok: true, text: success(shown(answer)) });
    } catch (e) {
      reload({ ok: false, text: errorText(e) });
    }
  };

  const sessionAction = (action: "establish" | "heartbeat", done: string) =>
    direct(
      () => stepTradeSession(oms, action),
      () => done,
    );

  const preview = async () => {
    const pin = await askPin(PREVIEW_PROMPT);
    const result = await routeOrderAction(
      services,
      { action: "preview", draft: draft(), pin: pin as string, marketCode: market() },
      { accountCode },
    );
    setTicketResult(
      shown(
        result.ok
          ? { banner: { ok: true, text: "Wire preview (not sent)" }, receipt: result.receipt }
          : { error: result.error || "Command failed" },
      ),
    );
  };

  const validate = async () => {
    const pin = await askPin(PREVIEW_PROMPT);
    const d = draft();
    const result = await routeOrderAction(
      services,
      { action: "validate", confirmText: "YES", draft: d, pin: pin as string, marketCode: market() },
      { accountCode },
    );
    if (result.ok) {
      setTicketResult(shown({ receipt: result.receipt }));
      return;
    }
    const second = await askPin(PREVIEW_PROMPT);
    try {
      const answer = await validateOrder(oms, { draft: d, pin: second, marketCode: market() });
      setTicketResult(shown({ validation: isRecord(answer) ? answer.validation : undefined }));
    } catch (e) {
      setTicketResult({ error: redactText(errorText(e), pins.current) });
    }
  };

  const submit = (kind: "limit" | "market") =>
    guarded(kind === "limit" ? PIN_STEPS.submitLimit : PIN_STEPS.submitMarket, setTicketResult, (pin) =>
      submitAction(kind, draft(), pin, market()),
    );

  const amend = async (order: OutstandingOrder) => {
    const price = plainPrompt("New limit price:", String(order.price ?? ""));
    const volume = plainPrompt("New volume:", String(order.volume ?? ""));
    const values = amendValues(price, volume);
    if (values === null) return;
    await guarded(PIN_STEPS.amend, setTicketResult, (pin) => ({
      action: "amend",
      confirmText: "YES",
      pin,
      oldOrderNo: order.orderNo || order.id,
      draft: { ...draft(), price: values.price, volume: values.volume },
      marketCode: market(),
    }));
  };

  const atMarket = (order: OutstandingOrder) =>
    guarded(PIN_STEPS.atMarket, setBlotterResult, (pin) => ({
      action: "execute_at_market",
      confirmText: "YES",
      pin,
      orderNos: order.orderNo ? [order.orderNo] : [],
      draft: draft(),
      marketCode: market(),
    }));

  const cancelRow = async (order: OutstandingOrder) => {
    const pin = await askPin(ROW_CANCEL_PROMPT);
    if (pin === null) return;
    const plan = rowCancel(order, pin);
    if (plan.kind === "route") {
      await route(plan.action, setBlotterResult, ROW_CANCEL_DELAY);
      return;
    }
    // An empty id would name the whole order collection.
    const segment = pathSegment(plan.id, "Order id");
    if (!segment.ok) {
      setFlash({ ok: false, text: segment.error });
      return;
    }
    await direct(
      () => cancelOrderById(oms, segment.segment, { accountCode, pin: plan.pin }),
      () => "Cancel submitted.",
    );
  };

  const cancelSelected = async () => {
    if (selection.size === 0) {
      setBlotterResult({ error: "⚠ No orders selected." });
      return;
    }
    await guarded(PIN_STEPS.cancelSelected, setBlotterResult, (pin) => ({
      action: "cancel_multi",
      confirmText: "YES",
      pin,
      orderNos: [...selection],
    }));
  };

  const cancelAll = () =>
    guarded(PIN_STEPS.cancelAll, setBlotterResult, (pin) => ({
      action: "cancel_all",
      confirmText: "YES",
      pin,
      orderNos: nonEmptyOrderNos(orders),
    }));

  const liquidate = async () => {
    const pin = await askPin(PIN_STEPS.liquidate.prompt);
    if (pin === null) return;
    if (pin === "") {
      setBlotterResult({ error: PIN_STEPS.liquidate.empty });
      return;
    }
    if (plainPrompt(LIQUIDATE_CONFIRM) !== "YES") {
      setBlotterResult({ error: "Liquidation cancelled (must type YES)." });
      return;
    }
    await route({ action: "liquidate", confirmText: "YES", pin }, setBlotterResult, PIN_STEPS.liquidate.delay);
  };

  const poll = async () => {
    // ".", ".." or nothing would reach the order paths themselves.
    const segment = pathSegment(lastCommandId, "Command id");
    if (!segment.ok) {
      setFlash({ ok: false, text: segment.error });
      return;
    }
    await direct(
      () => pollOrderCommand(oms, segment.segment, accountCode),
      (answer) => `Command: ${jsonText(answer).slice(0, 400)}`,
    );
  };

  const toggle = (orderNo: string) =>
    setSelection((prev) => {
      const next = new Set(prev);
      if (next.has(orderNo)) next.delete(orderNo);
      else next.add(orderNo);
      return next;
    });
  const allSelected = orders.length > 0 && selection.size === orders.length;
  const field = fieldsOf(ticket, setTicket);

  const sessionPill = session.welcomed ? (
    <span className="pill pill-ok">{session.state}</span>
  ) : session.tradeAuthorized ? (
    <span className="pill">{session.state}</span>
  ) : (
    <span className="pill pill-err">disconnected</span>
  );
  const sessionBadge = session.live
    ? "🔴 LIVE — Exchange routed"
    : session.tradeAuthorized
      ? "⚪ Session active — simulation (flags off)"
      : "⚪ No live session";
  const summaryBody = data.summary.ok
    ? shown(isRecord(data.summary.body) && "summary" in data.summary.body ? data.summary.body.summary : data.summary.body)
    : null;

  return (
    <div className="trading-panel">
      <FlashBox flash={flash} />
      <AccountPicker accounts={account.accounts} code={accountCode} onChange={(code: string) => patch({ selectedAccountCode: code })} />

      <Cards>
        <Card title="Trade session">
          {sessionPill} <span className="trading-badge">{sessionBadge}</span>
        </Card>
        <Card title="Outstanding orders">{count(orders.length)}</Card>
        <Card title="Fills today">{count(trades.length)}</Card>
        <Card title="Routing">{session.live ? "🔴 Live" : "⚪ Sim"}</Card>
      </Cards>

      <section className="trading-block">
        <h3>Trade session</h3>
        <p className="trading-note">
          {session.live
            ? `⚠ LIVE mode active — orders go to QuillMoor exchange. One session per user (${liveExchangeAccount()}).`
            : "OMS live exchange routing is disabled or session not welcomed. Establishing this session authorizes live order submission if env flags are set."}
        </p>
        <div className="form-row">
          <BusyButton
            loadingText="Connecting…"
            disabled={!(session.enabled && !session.tradeAuthorized)}
            onClick={() => sessionAction("establish", "Trade session established")}
          >
            Establish session
          </BusyButton>
          <BusyButton
            loadingText="Checking…"
            disabled={!session.tradeAuthorized}
            onClick={() => sessionAction("heartbeat", "Trade session heartbeat sent")}
          >
            Heartbeat
          </BusyButton>
          <BusyButton
            loadingText="Disconnecting…"
            disabled={!session.tradeAuthorized}
            onClick={() =>
              direct(
                () => endTradeSession(oms),
                () => "Trade session disconnected",
              )
            }
          >
            Disconnect
          </BusyButton>
        </div>
        {!data.session.ok && <p className="error">{redactText(data.session.error ?? "", pins.current)}</p>}
        {session.sessionId !== null && (
          <p className="trading-note">
            Session ID: <code>{session.sessionId}</code>
          </p>
        )}
      </section>

      <section className="trading-block">
        <h3>Order ticket</h3>
        <p className="trading-note">
          PIN is required for all live mutations. Must type <b>YES</b> as confirmText for live orders.
        </p>
        <div className="form-row trading-ticket">
          <label>
            Symbol <input placeholder="OGDC" {...field("symbol")} />
          </label>
          <label>
            Side
            <select {...field("side")}>
              <option value="BUY">Buy</option>
              <option value="SELL">Sell</option>
              <option value="SHORT">Short</option>
              <option value="LEVERAGE_BUY">Leverage buy</option>
            </select>
          </label>
          <label>
            Order type
            <select {...field("orderClass")}>
              <option value="LIMIT">Limit</option>
              <option value="MARKET">Market</option>
            </select>
          </label>
          <label>
            Market
            <select {...field("market")}>
              <Options values={TICKET_MARKETS} />
            </select>
          </label>
          <label>
            Price <input type="number" min={0} step={0.01} {...field("price")} />
          </label>
          <label>
            Volume <input type="number" min={1} step={1} {...field("volume")} />
          </label>
          <label>
            Time in force
            <select {...field("timeInForce")}>
              <Options values={TIMES_IN_FORCE} />
            </select>
          </label>
        </div>
        <div className="form-row">
          <BusyButton loadingText="Previewing…" onClick={preview}>
            Preview wire
          </BusyButton>
          <BusyButton loadingText="Validating…" onClick={validate}>
            Validate
          </BusyButton>
          <BusyButton
            className="btn-live"
            loadingText="Submitting limit…"
            disabled={!session.tradeAuthorized}
            onClick={() => submit("limit")}
          >
            Submit limit
          </BusyButton>
          <BusyButton
            className="btn-live"
            loadingText="Submitting market…"
            disabled={!session.tradeAuthorized}
            onClick={() => submit("market")}
          >
            Submit market
          </BusyButton>
        </div>
        <div className="trading-result" data-area="ticket">
          <ResultArea value={ticketResult} />
        </div>
      </section>

      <section className="trading-block">
        <h3>Outstanding orders</h3>
        {orders.length === 0 ? (
          <p className="trading-note">No outstanding orders.</p>
        ) : (
          <table className="trading-table">
            <thead>
              <tr>
                <th>
                  <input
                    type="checkbox"
                    aria-label="Select all orders"
                    checked={allSelected}
                    onChange={() => setSelection(allSelected ? new Set() : new Set(nonEmptyOrderNos(orders)))}
                  />
                </th>
                <th>Symbol</th>
                <th>Side</th>
                <th>Type</th>
                <th>Price</th>
                <th>Volume</th>
                <th>Status</th>
                <th>Exchange # / Seq</th>
                <th>Actions</th>
              </tr>
            </thead>
            <tbody>
              {orders.map((o, i) => (
                <tr key={`${o.orderNo}-${i}`} data-order={o.orderNo}>
                  <td>
                    <input
                      type="checkbox"
                      aria-label={`Select ${o.orderNo}`}
                      checked={selection.has(o.orderNo)}
                      onChange={() => toggle(o.orderNo)}
                    />
                  </td>
                  <td>{o.symbol}</td>
                  <td className={o.side === "BUY" ? "up" : "down"}>{o.side}</td>
                  <td>{o.orderClass}</td>
                  <td>{formatNumber(o.price, 2)}</td>
                  <td>{formatNumber(o.volume, 0)}</td>
                  <td>
                    <span className="pill">{o.status || "—"}</span>
                  </td>
                  <td>{o.secondary ? `${o.orderNo} / ${o.secondary}` : o.orderNo}</td>
                  <td className="trading-row-actions">
                    <BusyButton loadingText="Amending…" onClick={() => amend(o)}>
                      Amend
                    </BusyButton>
                    <BusyButton loadingText="Sending…" onClick={() => atMarket(o)}>
                      At market
                    </BusyButton>
                    <BusyButton loadingText="Cancelling…" onClick={() => cancelRow(o)}>
                      Cancel
                    </BusyButton>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
        <div className="form-row">
          <BusyButton className="btn-live" loadingText="Cancelling selected…" disabled={orders.length === 0} onClick={cancelSelected}>
            Cancel selected
          </BusyButton>
          <BusyButton className="btn-live" loadingText="Cancelling all…" disabled={orders.length === 0} onClick={cancelAll}>
            Cancel all
          </BusyButton>
          <BusyButton className="btn-live btn-danger" loadingText="Liquidating…" onClick={liquidate}>
            Liquidate positions
          </BusyButton>
          <BusyButton loadingText="Refreshing…" onClick={() => reload()}>
            Refresh blotter
          </BusyButton>
          {lastCommandId !== null && lastCommandId !== undefined && (
            <BusyButton loadingText="Polling…" onClick={poll}>
              {`Poll command ${lastCommandId}`}
            </BusyButton>
          )}
        </div>
        <div className="trading-result" data-area="blotter">
          <ResultArea value={blotterResult} />
        </div>
      </section>

      <section className="trading-block">
        <h3>Fills</h3>
        <RawRowsTable rows={shown(trades)} columns={FILL_COLUMNS} />
        <h3>Activity</h3>
        <RawRowsTable rows={shown(activity)} columns={ACTIVITY_COLUMNS} />
        <h3>Trade-out</h3>
        <RawRowsTable rows={shown(tradeOut)} columns={FILL_COLUMNS} />
      </section>

      {data.summary.ok && <p className="trading-note trading-summary">Summary: {jsonText(summaryBody).slice(0, 800)}</p>}
    </div>
  );
}
