// The terminal's toolbar: the active contract and its prices, refresh, the order buttons
// and the active chart's timeframe.
import { FlashingQuote } from "./FlashingQuote";
import { PMEX_TIMEFRAMES, type ChartSetting } from "./charts";
import type { Side } from "./orderForm";
import { formatFixed as formatFixedText, type Row } from "./rules";

export interface TerminalToolbarProps {
  active: string;
  quote: Row | undefined;
  refreshing: boolean;
  chart: ChartSetting | undefined;
  onRefresh: () => void;
  onOrder: (side: Side) => void;
  onTimeframe: (timeframe: string) => void;
}

export function TerminalToolbar({ active, quote, refreshing, chart, onRefresh, onOrder, onTimeframe }: TerminalToolbarProps) {
  return (
    <header className="pmex-toolbar">
      <span className="pmex-mark">▥</span>
      <div className="pmex-active">
        <small>ACTIVE CONTRACT</small>
        <strong data-testid="pmex-active-contract">{active}</strong>
      </div>
      <div className="pmex-toolbar-quote">
        <small>Bid</small>
        <FlashingQuote value={quote?.bid} />
      </div>
      {/* What follows each quote is one box: a quote's new width moves it as one repaint. */}
      <div className="pmex-after-quote">
        <div className="pmex-toolbar-quote">
          <small>Ask</small>
          <FlashingQuote value={quote?.ask} />
        </div>
        <div className="pmex-after-quote">
          <button type="button" disabled={refreshing} onClick={onRefresh}>
            {refreshing ? "Refreshing…" : "↻ Refresh"}
          </button>
          <button type="button" className="pmex-sell" onClick={() => onOrder("SELL")}>
            SELL
          </button>
          <button type="button" className="pmex-buy" onClick={() => onOrder("BUY")}>
            BUY
          </button>
          <button type="button" onClick={() => onOrder("BUY")}>
            ＋ New order
          </button>
        </div>
      </div>
      <div className="pmex-timeframes">
        {PMEX_TIMEFRAMES.map((tf) => (
          <button key={tf} type="button" className={chart?.timeframe === tf ? "is-active" : undefined} onClick={() => onTimeframe(tf)}>
            {tf}
          </button>
        ))}
      </div>
    </header>
  );
}

export function ErrorBanner({ text, onDismiss }: { text: string; onDismiss: () => void }) {
  if (!text) return null;
  return (
    <div className="pmex-banner" role="alert" data-testid="pmex-error">
      <span>{text}</span>
      <button type="button" aria-label="Dismiss" onClick={onDismiss}>
        ×
      </button>
    </div>
  );
}

export function StatusLine({ status, account, currency }: { status: string; account: Row; currency: string }) {
  const open = status === "open";
  return (
    <footer className="pmex-status">
      <span className={`pmex-dot${open ? "" : " is-fallback"}`} />
      <span data-testid="pmex-stream-status">{` PMEX market stream: ${status}`}</span>
      <span>
        Balance {formatFixedText(account.balance)} {currency}
      </span>
      <span>
        Equity {formatFixedText(account.equity)} {currency}
      </span>
      <span>{open ? "Live updates · 200 ms stream" : "REST fallback · 2.5s"}</span>
    </footer>
  );
}
