// Daily Trade Report, Account Statement, Order History and Cash Withdrawal Statement: one
// OMS report each for an account and a date range.
import { useCallback, useMemo, useRef, useState, type ReactNode } from "react";

import { useAppFields, useAppStore } from "../app/store";
import { GetButton, RefreshButton, ReportActions, ToolbarStatus } from "../quotes";
import { todayIso } from "../quotes/kitHelpers";
import { present } from "../services/values";
import { TerminalTable } from "../table";
import { AccountSelect } from "../exposure/AccountSelect";
import { orderHistoryRows, statementRows, STATEMENTS, tradeRows, withdrawalRows, type StatementConfig } from "./model";
import { useStatement, type StatementState } from "./useStatement";
import "./statements.css";

function printPage() {
  try {
    window.print();
  } catch {
    // No print support in this view.
  }
}

function NameSelect({ state }: { state: StatementState }) {
  const names = state.accounts.map((a) => a.accountName).filter(present);
  return (
    <label className="tp-field">
      <span>Name</span>
      <select defaultValue="">
        <option value="">—</option>
        {names.map((n, i) => (
          <option key={i} value={String(n)}>
            {String(n)}
          </option>
        ))}
      </select>
    </label>
  );
}

function DateField({ label, value, onChange }: { label: string; value: string; onChange: (v: string) => void }) {
  return (
    <label className="tp-field">
      <span>{label}</span>
      <input type="date" value={value} onChange={(e) => onChange(e.target.value)} />
    </label>
  );
}

function Frame({
  config,
  state,
  toolbar,
  second,
  rows,
  emptyText,
  status,
}: {
  config: StatementConfig;
  state: StatementState;
  toolbar: ReactNode;
  second?: ReactNode;
  rows: ReturnType<typeof statementRows>;
  emptyText: string;
  status: ReactNode;
}) {
  return (
    <div className={`terminal-panel toolbar-panel statement-panel statement-${config.kind}`} data-component={config.kind}>
      <div className="tp-toolbar">{toolbar}</div>
      {second ? <div className="tp-toolbar">{second}</div> : null}
      {state.outcome ? (
        <div className={state.outcome.ok ? "toolbar-panel-flash" : "toolbar-panel-flash is-err"}>{state.outcome.text}</div>
      ) : null}
      {state.error ? <div className="terminal-panel-error">{state.error}</div> : null}
      <div className="tp-table">
        <TerminalTable columns={config.columns} rows={rows} storageKey={config.storageKey} emptyMessage={emptyText} />
      </div>
      {status}
    </div>
  );
}

/** Empty-table and status texts of the panels that wait for Get. */
function waitingTexts(state: StatementState, before: string): { empty: string; status: string } {
  if (state.loading) return { empty: "Loading…", status: "Loading…" };
  if (state.loaded) return { empty: "No Record(s) found.", status: `${state.rows.length} Record(s)` };
  return { empty: before, status: "Ready" };
}

export function DailyTradeReport() {
  const config = STATEMENTS.dailyTradeReport;
  const state = useStatement(config);
  const { selectedAccountCode } = useAppFields("selectedAccountCode");
  const rows = useMemo(() => tradeRows(state.rows, selectedAccountCode), [state.rows, selectedAccountCode]);
  const status =
    state.loading && rows.length === 0 ? "Loading…" : rows.length > 0 ? `${rows.length} Record(s) found` : "No Record(s) found.";
  return (
    <Frame
      config={config}
      state={state}
      toolbar={
        <span className="tp-toolbar-end">
          <ReportActions
            onSave={() => void state.exportAs("csv")}
            onPdf={() => void state.exportAs("pdf")}
            onPrint={printPage}
            onTable={state.refresh}
          />
        </span>
      }
      rows={rows}
      emptyText={state.loading ? "Loading…" : "No Record(s) found."}
      status={<ToolbarStatus text={status} actions={<RefreshButton onClick={state.refresh} loading={state.loading} />} />}
    />
  );
}

export function AccountStatement() {
  const config = STATEMENTS.accountStatement;
  const state = useStatement(config);
  const [fromDate, setFrom] = useState(todayIso);
  const [toDate, setTo] = useState(todayIso);
  const filter = () => ({ fromDate, toDate });
  const get = () => void state.fetch(filter());
  const texts = waitingTexts(state, "Choose dates and click Get");
  return (
    <Frame
      config={config}
      state={state}
      toolbar={
        <>
          <AccountSelect label="Account" accounts={state.accounts} account={state.account} onChoose={state.choose} />
          <NameSelect state={state} />
          <ReportActions
            onSave={() => void state.exportAs("csv", filter())}
            onPdf={() => void state.exportAs("pdf", filter())}
            onPrint={printPage}
            onTable={get}
          />
        </>
      }
      second={
        <>
          <DateField label="From Date" value={fromDate} onChange={setFrom} />
          <DateField label="To Date" value={toDate} onChange={setTo} />
          <GetButton onClick={get} loading={state.loading} />
        </>
      }
      rows={useMemo(() => statementRows(state.rows), [state.rows])}
      emptyText={texts.empty}
      status={<ToolbarStatus text={texts.status} />}
    />
  );
}

export function OrderHistory() {
  const config = STATEMENTS.orderHistory;
  const state = useStatement(config);
  const { stateRef } = useAppStore();
  const [type, setType] = useState("ALL");
  const [startDate, setStart] = useState(todayIso);
  const [endDate, setEnd] = useState(todayIso);
  const get = () => void state.fetch({ type, scrip: "ALL", startDate, endDate, market: stateRef.current.marketCode });
  const texts = waitingTexts(state, "Set filters and click Get");
  return (
    <Frame
      config={config}
      state={state}
      toolbar={
        <>
          <AccountSelect label="Account No" accounts={state.accounts} account={state.account} onChoose={state.choose} />
          <NameSelect state={state} />
          <ReportActions
            onSave={() => void state.exportAs("csv")}
            onPdf={() => void state.exportAs("pdf")}
            onPrint={printPage}
            onTable={get}
          />
        </>
      }
      second={
        <>
          <label className="tp-field">
            <span>Type</span>
            <select value={type} onChange={(e) => setType(e.target.value)}>
              {["ALL", "BUY", "SELL"].map((t) => (
                <option key={t} value={t}>
                  {t}
                </option>
              ))}
            </select>
          </label>
          <label className="tp-field">
            <span>Scrip</span>
            <select value="ALL" onChange={() => undefined}>
              <option value="ALL">ALL</option>
            </select>
          </label>
          <DateField label="Start Date" value={startDate} onChange={setStart} />
          <DateField label="End Date" value={endDate} onChange={setEnd} />
          <GetButton onClick={get} loading={state.loading} />
        </>
      }
      rows={useMemo(() => orderHistoryRows(state.rows), [state.rows])}
      emptyText={texts.empty}
      status={<ToolbarStatus text={texts.status} />}
    />
  );
}

export function CashWithdrawalStatement() {
  const config = STATEMENTS.cashWithdrawalStatement;
  const [pin, setPin] = useState("");
  const pinRef = useRef(pin);
  pinRef.current = pin;
  // Texts the panel shows never carry the PIN typed here.
  const secrets = useCallback(() => [pinRef.current], []);
  const state = useStatement(config, secrets);
  const [startDate, setStart] = useState(todayIso);
  const [endDate, setEnd] = useState(todayIso);
  const get = () => void state.fetch({ startDate, endDate, pin });
  const texts = waitingTexts(state, "Set filters and click Get");
  return (
    <Frame
      config={config}
      state={state}
      toolbar={
        <>
          <AccountSelect label="Account" accounts={state.accounts} account={state.account} onChoose={state.choose} />
          <NameSelect state={state} />
          <label className="tp-field">
            <span>PIN</span>
            <input type="password" autoComplete="off" value={pin} onChange={(e) => setPin(e.target.value)} />
          </label>
          <ReportActions
            onSave={() => void state.exportAs("csv")}
            onPdf={() => void state.exportAs("pdf")}
            onPrint={printPage}
            onTable={get}
          />
        </>
      }
      second={
        <>
          <button type="button" className="tp-link-btn is-danger">
            Forgot PIN?
          </button>
          <DateField label="Start Date" value={startDate} onChange={setStart} />
          <DateField label="End Date" value={endDate} onChange={setEnd} />
          <GetButton onClick={get} loading={state.loading} />
        </>
      }
      rows={useMemo(() => withdrawalRows(state.rows), [state.rows])}
      emptyText={texts.empty}
      status={<ToolbarStatus text={texts.status} />}
    />
  );
}
