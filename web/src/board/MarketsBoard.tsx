// The Markets board: every symbol of the market, paged and filtered, kept live by the OMS
// market store, beside the market overview or the detail of the picked symbol.
import { useMemo } from "react";

import { useAppFields, useAppStore } from "../app/store";
import { useAsync } from "../format";
import {
  buildBoardRows,
  feedStatusLabel,
  filterBoardRows,
  marketSnapshotPath,
  snapshotList,
  useOmsMarketStream,
  type MarketSnapshot,
} from "../market";
import { useServices } from "../services";
import { PanelLoadNote } from "../table";
import { boardCells } from "./cells";
import { MarketDetailPane } from "./MarketDetailPane";
import { MarketOverview } from "./MarketOverview";
import { nextPage, pageOf, previousPage } from "./paging";
import { useBoardDetail } from "./useBoardDetail";
import "./board.css";

// The odd-lot tab uses the same code as every other market list of the terminal.
export const SEGMENT_TABS = ["ALL", "REG", "FUT", "ODL"] as const;
export const STATE_TABS = ["ALL", "OPEN", "CLOSED", "SUSPENDED"] as const;

export function feedDotTone(status: string): "green" | "amber" | "red" | "grey" {
  if (status === "live") return "green";
  if (status === "stale" || status === "connecting") return "amber";
  if (status === "error" || status === "closed") return "red";
  return "grey";
}

function Tabs({ tabs, active, onPick, label }: { tabs: readonly string[]; active: string; onPick: (t: string) => void; label: string }) {
  return (
    <div className="mb-tabs" role="group" aria-label={label}>
      {tabs.map((t) => (
        <button key={t} type="button" className={t === active ? "mb-tab active" : "mb-tab"} onClick={() => onPick(t)}>
          {t}
        </button>
      ))}
    </div>
  );
}

export function MarketsBoard() {
  const { patch } = useAppStore();
  const fields = useAppFields(
    "marketQuery",
    "marketSegmentFilter",
    "marketStateFilter",
    "marketPage",
    "selectedSymbol",
    "serverUrl",
    "marketCode",
  );
  const { marketQuery, marketSegmentFilter, marketStateFilter, marketPage, selectedSymbol, serverUrl } = fields;
  const marketCode = fields.marketCode || "REG";

  const { oms } = useServices();
  const load = useAsync(() => oms.request<MarketSnapshot>("GET", marketSnapshotPath(marketCode)), [marketCode, oms]);
  const snapshot = load.loading || load.error ? null : load.data;
  const ready = !load.loading && !load.error;
  const seedTicks = useMemo(() => (snapshot ? snapshotList(snapshot, "ticks") : null), [snapshot]);
  const store = useOmsMarketStream({ enabled: ready, serverUrl, marketCode, seedTicks });

  const live = store.snapshot;
  const rows = useMemo(
    () =>
      filterBoardRows(buildBoardRows(snapshot, live.quotes, marketCode), {
        query: marketQuery,
        segment: marketSegmentFilter,
        state: marketStateFilter,
      }),
    [snapshot, live, marketCode, marketQuery, marketSegmentFilter, marketStateFilter],
  );
  const page = pageOf(rows, marketPage);
  const fetched = useBoardDetail(selectedSymbol, marketSegmentFilter);
  // Until the effect has caught up with a new pick, the old symbol's record is not shown.
  const detail = fetched && fetched.symbol === selectedSymbol ? fetched : null;

  if (!ready) {
    return (
      <div className="markets-board">
        <PanelLoadNote loading={load.loading} error={load.error} />
      </div>
    );
  }

  const symbolCount = snapshotList(snapshot, "symbols").length;
  const status = String(store.feedStatus);
  const liveTick = selectedSymbol ? store.ticks.get(selectedSymbol.toUpperCase()) : undefined;

  let right;
  if (!selectedSymbol) right = <MarketOverview snapshot={snapshot} />;
  else if (detail && "error" in detail) right = <div className="mb-error-box">{detail.error}</div>;
  else if (detail && "body" in detail)
    right = <MarketDetailPane symbol={detail.symbol} body={detail.body} tick={liveTick} onClose={() => patch({ selectedSymbol: null })} />;
  else right = <p className="mb-note">Loading deep dive...</p>;

  return (
    <div className="markets-board">
      <div className="mb-heading">
        <h2>Markets</h2>
        <span className="mb-badge">Read-only market feed</span>
      </div>
      <div className="mb-status-bar">
        <span className={`feed-pill ${status}`}>
          <span className={`mb-dot mb-dot-${feedDotTone(status)}`} aria-hidden="true" />
          {feedStatusLabel(status)}
        </span>
        <span className="mb-count">{symbolCount} symbols loaded</span>
        <button type="button" className="mb-btn" onClick={() => load.reload()}>
          Reload board
        </button>
      </div>
      <div className="mb-filters">
        <input
          type="search"
          className="mb-search"
          placeholder="Search symbol or name..."
          value={marketQuery}
          onChange={(e) => patch({ marketQuery: e.target.value, marketPage: 1 })}
        />
        <Tabs
          tabs={SEGMENT_TABS}
          active={marketSegmentFilter}
          label="Segment"
          onPick={(t) => patch({ marketSegmentFilter: t, marketPage: 1 })}
        />
        <Tabs tabs={STATE_TABS} active={marketStateFilter} label="State" onPick={(t) => patch({ marketStateFilter: t, marketPage: 1 })} />
      </div>
      <div className="mb-columns">
        <div className="mb-left">
          <table className="mb-table">
            <thead>
              <tr>
                <th>Symbol</th>
                <th>Market</th>
                <th>Last</th>
                <th>Chg</th>
                <th>Chg%</th>
                <th>Volume</th>
                <th>Status</th>
              </tr>
            </thead>
            <tbody>
              {page.rows.length === 0 ? (
                <tr>
                  <td colSpan={7} className="mb-empty">
                    No symbols match your filters.
                  </td>
                </tr>
              ) : (
                page.rows.map((row) => {
                  const c = boardCells(row);
                  return (
                    <tr
                      key={row.symbol}
                      data-symbol={row.symbol}
                      className={row.symbol === selectedSymbol ? "selected" : undefined}
                      onClick={() => patch({ selectedSymbol: row.symbol })}
                    >
                      <td>
                        <strong>{c.symbol}</strong>
                      </td>
                      <td>{c.market}</td>
                      <td className="num">{c.last}</td>
                      <td className={`num ${c.up ? "up" : "down"}`}>{c.change}</td>
                      <td className={`num ${c.up ? "up" : "down"}`}>{c.changePercent}</td>
                      <td className="num">{c.volume}</td>
                      <td>
                        <span className="status-pill">{c.status}</span>
                      </td>
                    </tr>
                  );
                })
              )}
            </tbody>
          </table>
          <div className="mb-pager">
            <button type="button" className="mb-btn" onClick={() => patch({ marketPage: previousPage(page.page) })}>
              Previous
            </button>
            <span className="mb-page">
              Page {page.page} of {page.pageCount}
            </span>
            <button type="button" className="mb-btn" onClick={() => patch({ marketPage: nextPage(page.page, page.pageCount) })}>
              Next
            </button>
          </div>
        </div>
        <div className="mb-right">{right}</div>
      </div>
    </div>
  );
}
