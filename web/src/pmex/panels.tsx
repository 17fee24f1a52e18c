// The terminal's left column (account and Market Watch) and its trading table.
import { memo, useRef, type MouseEvent } from "react";

import { shownSign } from "../format";
import { finiteNumber } from "../services/values";
import { FlashingQuote } from "./FlashingQuote";
import { buildTradeHistory } from "./history";
import { firstText, firstValue, formatFixed, formatGatewayTime, type Row } from "./rules";
import type { QuoteMap } from "./live";
import { dashboardAccountSchema } from "./schema";
import { useRowsOutOfView, type Cover } from "./useOutOfView";

export function accountOf(dashboard: unknown): Row {
  return dashboardAccountSchema.parse(dashboard);
}

export const currencyOf = (account: Row) => (typeof account.currency === "string" && account.currency ? account.currency : "PKR");

export function PmexAccountPanel({ account }: { account: Row }) {
  const currency = currencyOf(account);
  const row = (label: string, value: unknown) => (
    <div className="pmex-account-row" key={label}>
      <span>{label}</span>
      <strong>
        {formatFixed(value)} {currency}
      </strong>
    </div>
  );
  return (
    <section className="pmex-account" aria-label="Trading account">
      <header>Trading account</header>
      <div className="pmex-account-id">
        <span className="pmex-avatar">P</span>
        <div>
          <strong data-testid="pmex-login">{firstText(account, ["login"]) === "—" ? "PMEX account" : String(account.login)}</strong>
          <span>{firstText(account, ["server"]) === "—" ? "PMEX-Demo" : String(account.server)}</span>
        </div>
        <span className="pmex-online" title="Connected" />
      </div>
      {row("Balance", account.balance)}
      {row("Equity", account.equity)}
      {row("Free margin", firstValue(account, ["margin_free", "free_margin"]))}
      {row("Profit", account.profit)}
    </section>
  );
}

export function streamBadge(status: string): { text: string; tone: string } {
  if (status === "open") return { text: "STREAMING", tone: "live" };
  if (status === "fallback") return { text: "REST FALLBACK", tone: "fallback" };
  if (status === "connecting" || status === "reconnecting") return { text: status.toUpperCase(), tone: "connecting" };
  if (status === "error" || status === "closed") return { text: status.toUpperCase(), tone: "fallback" };
  return { text: status.toUpperCase(), tone: "live" };
}

export function filterWatch(list: readonly string[], search: string): string[] {
  const needle = search.trim().toLowerCase();
  return needle ? list.filter((s) => s.toLowerCase().includes(needle)) : [...list];
}

interface WatchRowProps {
  symbol: string;
  quote: Row | undefined;
  active: boolean;
  /** Keeps what it showed: nobody sees its prices. */
  frozen: boolean;
  /** Plays no fade: out of view. */
  unseen: boolean;
}

const marked = (quote: Row | undefined) => finiteNumber(quote?.bid) !== undefined;

function WatchRowView({ symbol, quote, active, unseen }: WatchRowProps) {
  return (
    <tr
      data-symbol={symbol}
      title="Open a new order"
      className={active ? "is-active" : undefined}
      data-out-of-view={unseen ? "" : undefined}
    >
      <td>
        {marked(quote) ? <span className="pmex-up">↗</span> : "·"} {symbol}
      </td>
      <td className="pmex-bid">
        <FlashingQuote value={quote?.bid} />
      </td>
      <td className="pmex-ask">
        <FlashingQuote value={quote?.ask} />
      </td>
    </tr>
  );
}

// A frozen row sits the quote flushes out; it renders again, with its newest quote, once
// it is seen again. Its mark may still show beside the order window, so a change of the
// mark renders it too.
const WatchRow = memo(
  WatchRowView,
  (was, now) =>
    was.symbol === now.symbol &&
    was.active === now.active &&
    was.frozen === now.frozen &&
    was.unseen === now.unseen &&
    (now.frozen ? marked(was.quote) === marked(now.quote) : was.quote === now.quote),
);

interface WatchSearchProps {
  search: string;
  setSearch: (text: string) => void;
  onSearch: () => void;
}

// Apart from the rows: a controlled input is written again at every render of its own,
// which a quote flush need not cost.
const WatchSearch = memo(function WatchSearch({ search, setSearch, onSearch }: WatchSearchProps) {
  return (
    <form
      className="pmex-watch-search"
      onSubmit={(e) => {
        e.preventDefault();
        onSearch();
      }}
    >
      <input placeholder="Search contracts" value={search} onChange={(e) => setSearch(e.target.value)} />
      <button type="submit">Search</button>
    </form>
  );
});

export function PmexMarketWatch(props: {
  watchList: readonly string[];
  quotes: QuoteMap;
  active: string;
  onSelect: (symbol: string) => void;
  onOrder: (symbol: string) => void;
  search: string;
  setSearch: (text: string) => void;
  onSearch: () => void;
  status: string;
  subscribedCount: number;
  /** The order window over the list, while it is open. */
  cover?: Cover;
}) {
  const rows = filterWatch(props.watchList, props.search);
  const badge = streamBadge(props.status);
  const list = useRef<HTMLDivElement>(null);
  const outOfView = useRowsOutOfView(list, rows, props.cover);
  // One listener for all rows, so a row's render depends on its quote alone.
  const picked = (e: MouseEvent<HTMLTableSectionElement>) => {
    const symbol = (e.target as Element).closest("tr[data-symbol]")?.getAttribute("data-symbol");
    if (symbol == null) return;
    props.onSelect(symbol);
    props.onOrder(symbol);
  };
  return (
    <section className="pmex-watch" aria-label="Market Watch">
      <header className="pmex-watch-head">
        <div>
          <strong>Market Watch</strong>
          <small>
            {rows.length} of {props.watchList.length} contracts · {props.subscribedCount} live
          </small>
        </div>
        <span className={`pmex-badge pmex-badge-${badge.tone}`} data-testid="pmex-stream-badge">
          {badge.text}
        </span>
      </header>
      <WatchSearch search={props.search} setSearch={props.setSearch} onSearch={props.onSearch} />
      <div className="pmex-watch-rows" ref={list}>
        <table>
          <thead>
            <tr>
              <th>Symbol</th>
              <th>Bid</th>
              <th>Ask</th>
            </tr>
          </thead>
          <tbody onClick={picked}>
            {rows.map((symbol) => (
              <WatchRow
                key={symbol}
                symbol={symbol}
                quote={props.quotes[symbol]}
                active={symbol === props.active}
                frozen={outOfView.frozen.has(symbol)}
                unseen={outOfView.unseen.has(symbol)}
              />
            ))}
          </tbody>
        </table>
      </div>
    </section>
  );
}

export type TableTab = "positions" | "orders" | "trades" | "history" | "deals";

const TABS: ReadonlyArray<[TableTab, string]> = [
  ["positions", "Open positions"],
  ["orders", "Active orders"],
  ["trades", "Trade history"],
  ["history", "Order history"],
  ["deals", "Deals"],
];

const signed = (n: number | null) => (shownSign(n) < 0 ? "pmex-negative" : "pmex-positive");

export function PmexTradingTable(props: {
  tab: TableTab;
  setTab: (tab: TableTab) => void;
  positions: Row[];
  orders: Row[];
  history: Row[];
  deals: Row[];
  onClose: (row: Row) => void;
  onCancel: (row: Row) => void;
}) {
  const trades = buildTradeHistory(props.deals, props.history);
  const rowsFor: Record<TableTab, unknown[]> = {
    positions: props.positions,
    orders: props.orders,
    trades,
    history: props.history,
    deals: props.deals,
  };
  const label = TABS.find(([k]) => k === props.tab)![1];
  return (
    <section className="pmex-table" aria-label="Trading table">
      <nav className="pmex-tabs">
        {TABS.map(([key, text]) => (
          <button key={key} type="button" className={key === props.tab ? "is-active" : undefined} onClick={() => props.setTab(key)}>
            {text} <span className="pmex-count">{rowsFor[key].length}</span>
          </button>
        ))}
      </nav>
      <div className="pmex-table-rows">
        {props.tab === "trades" ? (
          <table>
            <thead>
              <tr>
                {[
                  "Open time",
                  "Symbol",
                  "Ticket",
                  "Type",
                  "Volume",
                  "Open price",
                  "S/L",
                  "T/P",
                  "Close time",
                  "Close price",
                  "Profit",
                  "Change",
                ].map((h) => (
                  <th key={h}>{h}</th>
                ))}
              </tr>
            </thead>
            <tbody>
              {trades.length === 0 ? (
                <tr>
                  <td colSpan={12}>No completed trades in the loaded history period</td>
                </tr>
              ) : (
                trades.map((t) => (
                  <tr key={t.positionId} data-position={t.positionId}>
                    <td>{formatGatewayTime(t.openTime)}</td>
                    <td>{t.symbol}</td>
                    <td>{String(t.ticket)}</td>
                    <td>{t.side}</td>
                    <td>{formatFixed(t.volume)}</td>
                    <td>{formatFixed(t.openPrice, 4)}</td>
                    <td>{formatFixed(t.sl, 4)}</td>
                    <td>{formatFixed(t.tp, 4)}</td>
                    <td>{formatGatewayTime(t.closeTime)}</td>
                    <td>{formatFixed(t.closePrice, 4)}</td>
                    <td className={signed(t.profit)}>{formatFixed(t.profit)}</td>
                    <td className={signed(t.change)}>
                      {t.change === null || !Number.isFinite(t.change) ? "—" : `${formatFixed(t.change)}%`}
                    </td>
                  </tr>
                ))
              )}
            </tbody>
          </table>
        ) : (
          <table>
            <thead>
              <tr>
                {["Ticket", "Time", "Symbol", "Type", "Volume", "Open price", "Current price", "S/L", "T/P", "Profit", ""].map((h, i) => (
                  <th key={i}>{h}</th>
                ))}
              </tr>
            </thead>
            <tbody>
              {(rowsFor[props.tab] as Row[]).length === 0 ? (
                <tr>
                  <td colSpan={11}>No {label.toLowerCase()}</td>
                </tr>
              ) : (
                (rowsFor[props.tab] as Row[]).map((r, i) => {
                  const ticket = firstText(r, ["ticket", "order"]);
                  const profit = finiteNumber(r.profit);
                  return (
                    <tr key={`${ticket}-${i}`} data-ticket={ticket}>
                      <td>{ticket}</td>
                      <td>{formatGatewayTime(firstValue(r, ["time", "time_setup", "time_done"]))}</td>
                      <td>{firstText(r, ["symbol"])}</td>
                      <td>{firstText(r, ["type", "entry"])}</td>
                      <td>{formatFixed(firstValue(r, ["volume", "volume_initial", "volume_current"]))}</td>
                      <td>{formatFixed(firstValue(r, ["price_open", "price"]), 4)}</td>
                      <td>{formatFixed(firstValue(r, ["price_current", "price"]), 4)}</td>
                      <td>{formatFixed(r.sl, 4)}</td>
                      <td>{formatFixed(r.tp, 4)}</td>
                      <td className={shownSign(profit) < 0 ? "pmex-negative" : undefined}>{formatFixed(r.profit)}</td>
                      <td>
                        {props.tab === "positions" && (
                          <button type="button" onClick={() => props.onClose(r)}>
                            Close
                          </button>
                        )}
                        {props.tab === "orders" && (
                          <button type="button" onClick={() => props.onCancel(r)}>
                            Cancel
                          </button>
                        )}
                      </td>
                    </tr>
                  );
                })
              )}
            </tbody>
          </table>
        )}
      </div>
    </section>
  );
}
