// The OMS trading desk of one account: trade session, order ticket, outstanding orders with
// their actions, and the day's fills, activity and trade-out entries.
import { useReducer, type SetStateAction } from "react";

import { useAppSelector, useAppStore } from "../app/store";
import { AccountPicker } from "../accounts";
import { jsonText } from "../accountsCommon";
import { isRecord, listOf, recordOf } from "../services/values";
import { FlashBox, PanelLoadNote, RawRowsTable } from "../table";
import { deskReducer, initialDesk, shownText, shownValue, type DeskState } from "./deskState";
import { newTicket, nonEmptyOrderNos, outstandingOrder, tradeSessionView, type OutstandingOrder, type Ticket } from "./model";
import { OutstandingBlock } from "./OutstandingBlock";
import { DeskCards, SessionBlock } from "./SessionBlock";
import { TicketBlock } from "./TicketBlock";
import { useDeskActions, useReloadLater } from "./useDeskActions";
import { useTradingDesk, type DeskData } from "./useTradingDesk";
import "./trading.css";

const FILL_COLUMNS = ["symbol", "side", "price", "volume", "status", "createdAt"];
const ACTIVITY_COLUMNS = ["type", "action", "symbol", "status", "createdAt"];
const SUMMARY_TEXT_LIMIT = 800;

function DayLists({ state, data }: { state: DeskState; data: DeskData }) {
  const rows = (result: DeskData[keyof DeskData], key: string) => (result.ok ? shownValue(state, listOf(recordOf(result.body)[key])) : []);
  return (
    <section className="trading-block">
      <h3>Fills</h3>
      <RawRowsTable rows={rows(data.trades, "trades")} columns={FILL_COLUMNS} />
      <h3>Activity</h3>
      <RawRowsTable rows={rows(data.activity, "activity")} columns={ACTIVITY_COLUMNS} />
      <h3>Trade-out</h3>
      <RawRowsTable rows={rows(data.tradeOut, "entries")} columns={FILL_COLUMNS} />
    </section>
  );
}

function SummaryLine({ state, summary }: { state: DeskState; summary: DeskData["summary"] }) {
  if (!summary.ok) return null;
  const body = isRecord(summary.body) && "summary" in summary.body ? summary.body.summary : summary.body;
  return <p className="trading-note trading-summary">Summary: {jsonText(shownValue(state, body)).slice(0, SUMMARY_TEXT_LIMIT)}</p>;
}

interface DeskProps {
  state: DeskState;
  dispatch: (event: Parameters<typeof deskReducer>[1]) => void;
  data: DeskData;
  account: { code: string; clientCode: string | null; accounts: Parameters<typeof AccountPicker>[0]["accounts"] };
  reload: () => void;
  reloadLater: (ms: number) => void;
}

function Desk({ state, dispatch, data, account, reload, reloadLater }: DeskProps) {
  const { patch } = useAppStore();
  const liveEnabled = useAppSelector((s) => s.liveEnabled);
  const lastCommandId = useAppSelector((s) => s.lastCommandId);
  const session = tradeSessionView(data.session.ok ? data.session.body : null, liveEnabled);
  const orders: OutstandingOrder[] = data.outstanding.ok ? listOf(recordOf(data.outstanding.body).orders).map(outstandingOrder) : [];
  const trades = data.trades.ok ? listOf(recordOf(data.trades.body).trades) : [];
  const actions = useDeskActions({
    state,
    dispatch,
    accountCode: account.code,
    clientCode: account.clientCode,
    orders,
    lastCommandId,
    reload,
    reloadLater,
  });
  const allSelected = orders.length > 0 && state.selection.size === orders.length;
  const selection = {
    selected: state.selection,
    allSelected,
    onToggle: (orderNo: string) => dispatch({ type: "toggle", orderNo }),
    onToggleAll: () => dispatch(allSelected ? { type: "clearSelection" } : { type: "selectAll", orderNos: nonEmptyOrderNos(orders) }),
  };
  const setTicket = (update: SetStateAction<Ticket>) => dispatch({ type: "ticket", update });

  return (
    <div className="trading-panel">
      <FlashBox flash={state.flash} />
      <AccountPicker accounts={account.accounts} code={account.code} onChange={(code: string) => patch({ selectedAccountCode: code })} />
      <DeskCards session={session} orders={orders.length} fills={trades.length} />
      <SessionBlock
        session={session}
        error={data.session.ok ? null : shownText(state, data.session.error ?? "")}
        onEstablish={actions.establish}
        onHeartbeat={actions.heartbeat}
        onDisconnect={actions.disconnect}
      />
      <TicketBlock
        ticket={state.ticket}
        setTicket={setTicket}
        result={state.results.ticket}
        canSubmit={session.tradeAuthorized}
        onPreview={actions.preview}
        onValidate={actions.validate}
        onSubmit={actions.submit}
      />
      <OutstandingBlock
        orders={orders}
        selection={selection}
        actions={actions}
        lastCommandId={lastCommandId}
        result={state.results.blotter}
      />
      <DayLists state={state} data={data} />
      <SummaryLine state={state} summary={data.summary} />
    </div>
  );
}

export function TradingPanel() {
  const { stateRef } = useAppStore();
  const desk = useTradingDesk();
  // The ticket, selection and results outlive the desk's reloads.
  const [state, dispatch] = useReducer(deskReducer, null, () =>
    initialDesk(newTicket(stateRef.current.marketCode, stateRef.current.selectedSymbol)),
  );
  // Delayed reloads belong to the panel: a reload in between does not drop them.
  const reloadLater = useReloadLater(desk.reload);

  if (desk.loading || desk.error || !desk.data) return <PanelLoadNote loading={desk.loading} error={desk.error} />;
  const { account, data } = desk.data;
  if (account.code === null || data === null) return <p className="trading-note">No entitled account available for trading.</p>;
  return (
    <Desk
      state={state}
      dispatch={dispatch}
      data={data}
      account={{ code: account.code, clientCode: account.clientCode, accounts: account.accounts }}
      reload={desk.reload}
      reloadLater={reloadLater}
    />
  );
}
