// One of the client's trading accounts in four tabs: summary with holdings and ledger,
// open positions, service requests, and the request forms.
import { useEffect, useState } from "react";

import { money, useFollowedAccount } from "../accountsCommon";
import { useAppFields, useAppStore } from "../app/store";
import { useAsync } from "../format";
import { useServices } from "../services";
import { present } from "../services/values";
import { BusyButton } from "../orders/BusyButton";
import { FlashBox, PanelLoadNote, TerminalTable, type ColumnDef, type Flash, type TableRow } from "../table";
import { ActionsTab } from "./ActionsTab";
import { AccountPicker } from "./AccountPicker";
import { cancelRequest, loadAccountsPanel } from "./load";
import {
  holdingRows,
  historyWhen,
  ledgerRows,
  positionRows,
  requestId,
  requestType,
  TABS,
  type AccountsData,
  type ActionsData,
  type RequestsData,
} from "./model";
import "./accounts.css";

const HOLDING_COLUMNS: ColumnDef[] = [
  { key: "symbol", label: "Symbol" },
  { key: "qty", label: "Qty", align: "right" },
  { key: "avg", label: "Avg", align: "right" },
  { key: "last", label: "Last", align: "right" },
  { key: "value", label: "Mkt value", align: "right" },
  { key: "pnl", label: "P/L", align: "right" },
];
const LEDGER_COLUMNS: ColumnDef[] = [
  { key: "date", label: "Date" },
  { key: "description", label: "Description" },
  { key: "debit", label: "Debit", align: "right" },
  { key: "credit", label: "Credit", align: "right" },
  { key: "balance", label: "Balance", align: "right" },
];
const POSITION_COLUMNS: ColumnDef[] = [
  { key: "symbol", label: "Symbol" },
  { key: "market", label: "Market" },
  { key: "qty", label: "Qty", align: "right" },
  { key: "avg", label: "Avg", align: "right" },
  { key: "last", label: "Last", align: "right" },
  { key: "pnl", label: "P/L", align: "right" },
];
const REQUEST_COLUMNS: ColumnDef[] = [
  { key: "id", label: "ID" },
  { key: "type", label: "Type" },
  { key: "amount", label: "Amount", align: "right" },
  { key: "status", label: "Status" },
  { key: "cancel", label: "" },
];
const HISTORY_COLUMNS: ColumnDef[] = [
  { key: "id", label: "ID" },
  { key: "type", label: "Type" },
  { key: "amount", label: "Amount", align: "right" },
  { key: "status", label: "Status" },
  { key: "when", label: "When" },
];

const statusText = (v: unknown) => (present(v) ? String(v) : "—");
const pill = (v: unknown) => <span className="status-pill">{statusText(v)}</span>;

function SummaryTab({ data }: { data: AccountsData }) {
  const s = data.summary;
  const cards: [string, unknown][] = [
    ["Net cash", s.netCash],
    ["Buying power", s.buyingPower],
    ["Portfolio", s.portfolioValue],
    ["Loan", s.loan],
  ];
  return (
    <>
      <div className="acct-cards">
        {cards.map(([label, value]) => (
          <div key={label} className="acct-card">
            <div className="acct-card-label">{label}</div>
            <div className="acct-card-value">{money(value)}</div>
          </div>
        ))}
      </div>
      <h4>Holdings</h4>
      <TerminalTable columns={HOLDING_COLUMNS} rows={holdingRows(data.holdings)} emptyMessage="No holdings." />
      <h4>Ledger</h4>
      <TerminalTable columns={LEDGER_COLUMNS} rows={ledgerRows(data.ledger)} emptyMessage="No ledger rows." />
    </>
  );
}

function RequestsTab({ data, onCancel }: { data: RequestsData; onCancel: (id: string) => Promise<void> }) {
  const open: TableRow[] = data.requests.map((r, i) => {
    const id = requestId(r);
    return {
      id: i,
      ...(i % 2 === 1 ? { rowClass: "row-alt" } : {}),
      cells: {
        id: { value: id },
        cancel: {
          value: id ? (
            <BusyButton onClick={() => onCancel(id)} loadingText="Cancelling…">
              Cancel
            </BusyButton>
          ) : (
            ""
          ),
        },
      },
      type: requestType(r, true),
      amount: money(r.amount),
      status: pill(r.status),
    };
  });
  const past: TableRow[] = data.history.map((r, i) => ({
    id: i,
    ...(i % 2 === 1 ? { rowClass: "row-alt" } : {}),
    cells: { id: { value: requestId(r) || "—" } },
    type: requestType(r, false),
    amount: money(r.amount),
    status: statusText(r.status),
    when: historyWhen(r),
  }));
  return (
    <>
      {data.listError ? <p className="error">List: {data.listError}</p> : null}
      <h4>Open / pending requests</h4>
      <TerminalTable columns={REQUEST_COLUMNS} rows={open} emptyMessage="No requests." />
      <h4>History</h4>
      <TerminalTable columns={HISTORY_COLUMNS} rows={past} emptyMessage="No history." />
    </>
  );
}

export function Accounts() {
  const { accountsTab, selectedAccountCode } = useAppFields("accountsTab", "selectedAccountCode");
  const { stateRef, patch } = useAppStore();
  const { oms } = useServices();
  const follow = useFollowedAccount(selectedAccountCode);
  const [flash, setFlash] = useState<Flash | null>(null);
  const [cancels, setCancels] = useState(0);

  const load = useAsync(
    () =>
      loadAccountsPanel(oms, stateRef.current, (code, clientCode) => {
        follow.settled(code);
        patch({ selectedAccountCode: code, selectedClientCode: clientCode });
      }),
    [accountsTab, follow.epoch, cancels, oms],
  );

  // A new tab or account starts without the last cancel's outcome.
  useEffect(() => setFlash(null), [accountsTab, follow.epoch]);

  if (load.loading || load.error || !load.data) {
    return (
      <div className="accounts-panel">
        <PanelLoadNote loading={load.loading} error={load.error} />
      </div>
    );
  }
  const data = load.data;
  if (data.code === null) {
    return (
      <div className="accounts-panel">
        <p>No entitled accounts for this client.</p>
      </div>
    );
  }
  const code = data.code;

  const cancel = async (id: string) => {
    setFlash(await cancelRequest(oms, code, id));
    setCancels((c) => c + 1);
  };

  return (
    <div className="accounts-panel">
      <FlashBox flash={flash} />
      <AccountPicker accounts={data.accounts} code={code} onChange={(next) => patch({ selectedAccountCode: next })} />
      <div className="acct-tabs" role="tablist">
        {TABS.map(([id, label]) => (
          <button
            key={id}
            type="button"
            role="tab"
            aria-selected={accountsTab === id}
            className={accountsTab === id ? "tab-btn active" : "tab-btn"}
            onClick={() => patch({ accountsTab: id })}
          >
            {label}
          </button>
        ))}
      </div>
      {accountsTab === "positions" ? (
        <TerminalTable columns={POSITION_COLUMNS} rows={positionRows(data.positions)} emptyMessage="No open positions." />
      ) : accountsTab === "requests" && data.tabData && "requests" in data.tabData ? (
        <RequestsTab data={data.tabData} onCancel={cancel} />
      ) : accountsTab === "actions" && data.tabData && "context" in data.tabData ? (
        <ActionsTab key={code} code={code} data={data.tabData as ActionsData} holdings={data.holdings} />
      ) : (
        <SummaryTab data={data} />
      )}
    </div>
  );
}
