// Exposure Watch: the account's exposure figures, its exposure per market segment and its
// positions.
import { useId, useState } from "react";

import { money } from "../accountsCommon";
import { RefreshButton, ToolbarStatus } from "../quotes";
import { TABLE_STORAGE_KEYS, TerminalTable } from "../table";
import { AccountSelect } from "./AccountSelect";
import {
  detailOf,
  exposureFigures,
  exposurePercentText,
  FIGURES,
  MARKET_COLUMNS,
  marketRows,
  positionRows,
  summaryOf,
  type FigureKey,
} from "./model";
import { useAccountDetail } from "./useAccountDetail";
import "./exposure.css";

const TABS = ["Client Info", "Exposure", "Collaterals", "Open Position"] as const;
const SEARCH_BY = ["Account", "Name", "Contact", "CNIC"] as const;
const LEFT: FigureKey[] = ["netCash", "ledgerBalance", "soldCollaterals", "profitLoss", "mtmPl", "loan", "marginPosted", "total"];
const RIGHT: FigureKey[] = ["collaterals", "afterHaircut", "liquidityTotal"];
const labelOf = (key: FigureKey) => FIGURES.find(([k]) => k === key)![1];

export function ExposureWatch() {
  const view = useAccountDetail();
  const [tab, setTab] = useState<(typeof TABS)[number]>("Exposure");
  const [searchBy, setSearchBy] = useState<string>("Account");
  // Each open Exposure Watch keeps its own radio group.
  const radioName = useId();

  const detail = detailOf(view.answer);
  const figures = exposureFigures(detail);
  const summaryRow = (key: FigureKey) => (
    <div key={key} className={key === "total" ? "ew-summary-row is-total" : "ew-summary-row"}>
      <span>{labelOf(key)}</span>
      <span>{money(figures[key])}</span>
    </div>
  );
  const name = view.accounts.find((a) => String(a.accountCode) === view.account)?.accountName;

  return (
    <div className="terminal-panel toolbar-panel exposure-watch" data-component="exposureWatch">
      <div className="tp-toolbar">
        <span>Search By</span>
        <div role="radiogroup" aria-label="Search By" className="tp-radios">
          {SEARCH_BY.map((s) => (
            <label key={s}>
              <input type="radio" name={radioName} checked={searchBy === s} onChange={() => setSearchBy(s)} /> {s}
            </label>
          ))}
        </div>
        <AccountSelect label="Select Account" accounts={view.accounts} account={view.account} onChoose={view.choose} />
        <span className="status-pill">Normal</span>
        <RefreshButton onClick={view.reload} loading={view.loading} />
      </div>
      <div className="tp-tabs" role="tablist">
        {TABS.map((t) => (
          <button
            key={t}
            type="button"
            role="tab"
            aria-selected={tab === t}
            className={tab === t ? "toolbar-panel-tab is-active" : "toolbar-panel-tab"}
            onClick={() => setTab(t)}
          >
            {t}
          </button>
        ))}
      </div>
      {view.error ? <div className="terminal-panel-error">{view.error}</div> : null}
      {tab === "Exposure" ? (
        <>
          <div className="ew-summary">
            <div>{LEFT.map(summaryRow)}</div>
            <div>{RIGHT.map(summaryRow)}</div>
          </div>
          <div className="tp-table">
            <TerminalTable
              columns={MARKET_COLUMNS}
              rows={marketRows(detail, figures)}
              storageKey={TABLE_STORAGE_KEYS.exposureWatchMarket}
              emptyMessage="No exposure rows"
            />
          </div>
        </>
      ) : tab === "Client Info" ? (
        <div className="ew-summary">
          <div>
            <div className="ew-summary-row">
              <span>Account</span>
              <span>{view.account ?? "—"}</span>
            </div>
            <div className="ew-summary-row">
              <span>Name</span>
              <span>{name === undefined || name === null || name === "" ? "—" : String(name)}</span>
            </div>
            <div className="ew-summary-row">
              <span>Exposure %</span>
              <span>{exposurePercentText(summaryOf(detail).exposurePercent)}</span>
            </div>
          </div>
        </div>
      ) : (
        <div className="tp-table">
          <TerminalTable
            columns={MARKET_COLUMNS}
            rows={positionRows(detail)}
            storageKey={TABLE_STORAGE_KEYS.exposureWatchPositions}
            emptyMessage={view.loading ? "Loading…" : "No positions"}
          />
        </div>
      )}
      <ToolbarStatus text={view.loading ? "Loading…" : `Account ${view.account ?? "—"}`} />
    </div>
  );
}
