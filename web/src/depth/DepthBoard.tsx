// Market depth of the watch selection, by order or aggregated by price, with the day's
// price limits and the totals of each side.
import { useEffect, useMemo, useState, type KeyboardEvent } from "react";

import { useAppStore } from "../app/store";
import { TABLE_STORAGE_KEYS, TerminalTable, altRow, type ColumnDef, type TableRow } from "../table";
import { EMPTY_SUMMARY, depthHeadline, depthRowsByOrder, depthRowsByPrice, depthSummary, type DepthRow, type DepthSummary } from "./levels";
import { useLiveQuote } from "../market/useLiveQuote";
import { useMarketDetail, type DepthFetcher } from "./useMarketDetail";
import "./depth.css";

export type DepthMode = "order" | "price";

export const DEPTH_MARKETS = ["REG", "FUT", "ODL", "IDX"] as const;

export const ILLUSTRATIVE_LABEL = "Illustrative ladder from the best bid and ask — not the market's order book";

export function depthColumns(mode: DepthMode): ColumnDef[] {
  const byOrder = mode === "order";
  return [
    { key: "buyFlag", label: "Flag", width: 30, minWidth: 24, className: "depth-buy" },
    { key: "buyVol", label: "Volume", width: 52, minWidth: 44, className: "depth-buy" },
    { key: "buyPrice", label: byOrder ? "Buy" : "Price", width: 52, minWidth: 44, className: "depth-buy cell-buy" },
    { key: "sellPrice", label: byOrder ? "Sell" : "Price", width: 52, minWidth: 44, className: "depth-sell cell-sell" },
    { key: "sellVol", label: "Volume", width: 52, minWidth: 44, className: "depth-sell" },
    { key: "sellFlag", label: "Flag", width: 30, minWidth: 24, className: "depth-sell" },
  ];
}

const COLUMNS: Record<DepthMode, ColumnDef[]> = { order: depthColumns("order"), price: depthColumns("price") };

const dashIfEmpty = (v: string) => (v === "" ? "—" : v);

/** Table rows: empty prices and volumes show the dash, empty flags stay empty. */
export function depthTableRows(rows: readonly DepthRow[]): TableRow[] {
  return rows.map((r, i) => ({
    id: r.id,
    ...altRow(i),
    cells: {
      buyFlag: { value: r.buyFlag, className: "depth-buy depth-flag" },
      buyVol: { value: dashIfEmpty(r.buyVol), className: "depth-buy" },
      buyPrice: { value: dashIfEmpty(r.buyPrice), className: "depth-buy cell-buy" },
      sellPrice: { value: dashIfEmpty(r.sellPrice), className: "depth-sell cell-sell" },
      sellVol: { value: dashIfEmpty(r.sellVol), className: "depth-sell" },
      sellFlag: { value: r.sellFlag, className: "depth-sell depth-flag" },
    },
  }));
}

const SUMMARY_CELLS: [keyof DepthSummary, string, string][] = [
  ["lowerLock", "Lower Lock", "cell-sell"],
  ["buyVol", "Tot. Vol. (Buy)", ""],
  ["buyAvg", "Avg. Prc. (Buy)", ""],
  ["sellAvg", "Avg. Prc. (Sell)", ""],
  ["sellVol", "Tot. Vol. (Sell)", ""],
  ["upperCap", "Upper Cap", "cell-buy"],
];

export interface DepthBoardProps {
  mode: DepthMode;
  /** For tests: how the detail is fetched. */
  fetcher?: DepthFetcher;
}

export function DepthBoard({ mode, fetcher }: DepthBoardProps) {
  const { patch, stateRef } = useAppStore();
  const { symbol, market, detail, loading, error, illustrative } = useMarketDetail(fetcher);

  const [selectorMarket, setSelectorMarket] = useState(market);
  useEffect(() => setSelectorMarket(market), [market]);
  const [scrip, setScrip] = useState(symbol ?? "");
  useEffect(() => setScrip(symbol ?? ""), [symbol]);

  const rows = useMemo(() => {
    if (!detail) return [];
    return depthTableRows(mode === "order" ? depthRowsByOrder(detail) : depthRowsByPrice(detail));
  }, [detail, mode]);

  let summary = detail ? depthSummary(detail) : EMPTY_SUMMARY;
  // Made-up quantities must not pass for the market's totals.
  if (illustrative) summary = { ...summary, buyVol: "—", buyAvg: "—", sellAvg: "—", sellVol: "—" };
  // The last trade follows the window's live row of the symbol; the book stays the answer's.
  const live = useLiveQuote(symbol, market);
  const head = depthHeadline(detail && live?.lastPrice !== undefined ? { ...detail, lastPrice: live.lastPrice } : detail);

  const changeMarket = (next: string) => {
    setSelectorMarket(next);
    if (!symbol) return;
    const selection = stateRef.current.watchSelection;
    // Prices of the symbol in another market are another instrument's: they are not carried over.
    const base = selection && selection.symbol === symbol ? selection : { symbol };
    patch({ marketCode: next, watchSelection: { ...base, market: next, buy: null, sell: null, last: null } });
  };

  const commitScrip = () => {
    const next = scrip.trim().toUpperCase();
    if (next === "") return;
    if (next === symbol && selectorMarket === market) return;
    // The previous symbol's prices never travel with the new one (they would seed the ticket).
    patch({
      selectedSymbol: next,
      marketCode: selectorMarket,
      watchSelection: { symbol: next, market: selectorMarket, buy: null, sell: null, last: null },
    });
  };

  const onKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter") commitScrip();
  };

  const status = head.company ? (head.sector ? `${head.company} - ${head.sector}` : head.company) : symbol || "—";
  const emptyMessage = !symbol ? "Select a symbol in Market Watch" : "Loading depth…";

  return (
    <div
      className={`terminal-panel depth-board depth-board--${mode}`}
      data-component={mode === "order" ? "marketDepthOrder" : "marketDepthPrice"}
    >
      <div className="depth-header">
        <label className="depth-field">
          <span>Market</span>
          <select value={selectorMarket} onChange={(e) => changeMarket(e.target.value)}>
            {DEPTH_MARKETS.map((m) => (
              <option key={m} value={m}>
                {m}
              </option>
            ))}
          </select>
        </label>
        <label className="depth-field">
          <span>Scrip</span>
          <input
            type="text"
            value={scrip}
            placeholder="SYMBOL"
            spellCheck={false}
            onChange={(e) => setScrip(e.target.value.toUpperCase())}
            onKeyDown={onKey}
            onBlur={commitScrip}
          />
        </label>
        <span className="depth-field depth-ltp">
          <span>Last Trade Price</span>
          <strong>{head.last}</strong>
        </span>
        <button type="button" className="depth-details-btn" title="Details" aria-label="Details">
          <svg width="14" height="14" viewBox="0 0 16 16" fill="none" stroke="currentColor" strokeWidth="1.4" aria-hidden="true">
            <circle cx="8" cy="8" r="6" />
            <path d="M8 7v4M8 5v.01" />
          </svg>
        </button>
      </div>
      {error ? <div className="terminal-panel-error">{error}</div> : null}
      {illustrative ? <div className="depth-illustrative">{ILLUSTRATIVE_LABEL}</div> : null}
      <div className={illustrative ? "depth-table depth-table--illustrative" : "depth-table"}>
        <TerminalTable columns={COLUMNS[mode]} rows={rows} storageKey={TABLE_STORAGE_KEYS.depth(mode)} emptyMessage={emptyMessage} />
      </div>
      <div className="depth-summary">
        {SUMMARY_CELLS.map(([key, caption, tone]) => (
          <div key={key} className="depth-summary-cell">
            <span className={tone ? `depth-summary-value ${tone}` : "depth-summary-value"} title={summary[key]}>
              {summary[key]}
            </span>
            <span className="depth-summary-caption">{caption}</span>
          </div>
        ))}
      </div>
      <div className="depth-status">
        <span className="depth-status-text" title={status}>
          {status}
        </span>
        {loading ? <span className="depth-status-busy">…</span> : null}
      </div>
    </div>
  );
}

export const MarketDepthByOrder = () => <DepthBoard mode="order" />;
export const MarketDepthByPrice = () => <DepthBoard mode="price" />;
