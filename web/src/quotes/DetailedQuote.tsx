// Detailed Quote: the day's figures of the selected symbol (OGDC when none is selected).
import { useWatchSymbol } from "../app/selectors";
import { useAppStore, useAppFields } from "../app/store";
import { marketDetailPath, type MarketDetail } from "../market/detail";
import { isRecord } from "../services/values";
import { useLiveQuote, withLiveFigures } from "../market/useLiveQuote";
import { useServices } from "../services";
import { price2, textOrDash, volume } from "../market/cellFormats";
import { MetricRow } from "./kit";
import { openPanelWindow } from "./kitHelpers";
import { DEFAULT_QUOTE_SYMBOL, quoteMetrics } from "./quoteMetrics";
import { useKeptLoad } from "./useKeptLoad";

export type QuoteFetcher = (path: string) => Promise<unknown>;

export function DetailedQuote({ fetcher }: { fetcher?: QuoteFetcher }) {
  const { marketCode, serverUrl } = useAppFields("marketCode", "serverUrl");
  const selected = useWatchSymbol();
  const { stateRef } = useAppStore();
  const { oms } = useServices();
  const fetch = fetcher ?? ((path: string) => oms.request("GET", path));
  const symbol = selected || DEFAULT_QUOTE_SYMBOL;
  const market = marketCode || "REG";
  const load = useKeptLoad(
    async () => ({ symbol, detail: ((await fetch(marketDetailPath(symbol, market))) ?? {}) as MarketDetail }),
    [symbol, market, serverUrl, oms],
  );
  // Figures kept from an earlier load are shown only while they are this symbol's.
  const answer: MarketDetail = load.data && load.data.symbol === symbol && isRecord(load.data.detail) ? load.data.detail : {};
  // The day's figures follow the window's live row of the symbol once the answer is in.
  const live = useLiveQuote(symbol, market);
  const detail = load.data ? withLiveFigures(answer, live) : answer;
  const { left, right } = quoteMetrics(detail);
  const description = textOrDash(detail.companyName);

  const cells: [string, string, string, string?][] = [
    ["Mkt", textOrDash(detail.marketCode || marketCode || "REG"), ""],
    ["Scrip", symbol, ""],
    ["Description", description, "dq-wide", description],
    ["BVol", volume(detail.bidVolume), "cell-buy"],
    ["Buy", price2(detail.bidPrice), "cell-buy"],
    ["Sell", price2(detail.askPrice), "cell-sell"],
    ["SVol", volume(detail.askVolume), "cell-sell"],
  ];

  return (
    <div className="terminal-panel toolbar-panel detailed-quote" data-component="detailedQuote">
      {load.error ? <div className="terminal-panel-error">{load.error}</div> : null}
      <div className="dq-summary" role="group" aria-label="Quote summary">
        {cells.map(([caption, value, cls, tip]) => (
          <div key={caption} className={cls === "dq-wide" ? "dq-cell dq-wide" : "dq-cell"} title={tip}>
            <span className="dq-caption">{caption}</span>
            <span className={cls && cls !== "dq-wide" ? `dq-value ${cls}` : "dq-value"}>{value}</span>
          </div>
        ))}
      </div>
      <div className="dq-tools">
        <button type="button" className="tp-link-btn" onClick={() => void openPanelWindow("scrip-browse", stateRef.current)}>
          Scrip Browse
        </button>
        <span className="tp-divider" aria-hidden="true" />
        <button type="button" className="tp-link-btn" disabled={load.loading} onClick={load.reload}>
          Refresh
        </button>
      </div>
      <div className="dq-metrics">
        {[left, right].map((column, i) => (
          <div key={i} className="dq-metric-column">
            {column.map((m) => (
              <MetricRow key={m.label} label={m.label} value={m.value} className={m.className} />
            ))}
          </div>
        ))}
      </div>
      <div className="dq-foot">{load.loading ? "Loading quote…" : "Change scrip by selecting a row in Market Watch or Scrip Browse"}</div>
    </div>
  );
}
