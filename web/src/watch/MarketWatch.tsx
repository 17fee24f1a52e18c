// The terminal's main price list: live quotes of the market-data feed in nine profiles.
// Its selection seeds the order windows, the depth panels and the Detailed Quote.
import { useCallback, useEffect, useMemo, useRef, useState, type MouseEvent as ReactMouseEvent } from "react";

import { useAppFields } from "../app/store";
import { localeNumber, userLocale } from "../format";
import { feedStatusLabel, useMarketFeed, type QuoteMap, type SocketFactory } from "../market";
import { useOrderTicket } from "../orders/useOrderTicket";
import { useServices } from "../services";
import { selectionMarket, selectionSymbol } from "../orders/watchSelection";
import { TABLE_STORAGE_KEYS, TerminalTable, type RowId, type TableRow } from "../table";
import { WATCH_COLUMNS, WATCH_COLUMNS_FIXED, selectionRow, watchRow, type WatchRow } from "./cells";
import { ContextMenu, type ContextMenuItem } from "./ContextMenu";
import {
  ALL_MARKET,
  WATCH_PROFILES,
  addWatchSymbol,
  isEditableProfile,
  loadWatchProfiles,
  normalizeSymbol,
  removeWatchSymbol,
  type WatchLists,
} from "./profiles";
import { usePanelVisible } from "../panelKit/visibility";
import { SortedSymbols, WatchRowCache, filterQuotes, profileQuotes } from "./rows";
import "./watch.css";

export const SUGGESTIONS_ID = "market-watch-symbol-suggestions";

const count = (n: number) => localeNumber(n, userLocale());

interface MenuState {
  x: number;
  y: number;
  row: WatchRow;
}

export interface MarketWatchProps {
  /** For tests: how the feed socket is opened. */
  socketFactory?: SocketFactory;
}

/** The row of a feed symbol, for selecting it; null for a symbol the feed lacks. */
function feedRow(quotes: QuoteMap, symbol: string, editable: boolean): WatchRow | null {
  const quote = quotes.get(symbol);
  return quote ? watchRow(quote, 0, editable) : null;
}

export function MarketWatch({ socketFactory }: MarketWatchProps = {}) {
  const { marketCode, serverUrl } = useAppFields("marketCode", "serverUrl");
  const appMarket = marketCode || "REG";
  const { watchSelection, selectWatchRow, openOrderForSide } = useOrderTicket();
  const selected = selectionSymbol(watchSelection);
  const selectedMarket = selectionMarket(watchSelection);
  // Behind another tab the view renders only for the selection's row (its prices follow
  // the feed); shown again, it catches up at once.
  const visible = usePanelVisible();
  const idle = useMemo(() => ({ idle: !visible, follow: selected }), [visible, selected]);
  const feed = useMarketFeed({ enabled: true, marketCode: appMarket, serverUrl, socketFactory, idle });
  const { quoteSource } = useServices().traits;
  const live = feed.snapshot;
  const { quotes } = live;

  const [profileId, setProfileId] = useState<string>(ALL_MARKET);
  const [lists, setLists] = useState<WatchLists>(() => loadWatchProfiles());
  const [filter, setFilter] = useState("");
  const [addText, setAddText] = useState("");
  const [addError, setAddError] = useState<string | null>(null);
  const [menu, setMenu] = useState<MenuState | null>(null);

  const profile = WATCH_PROFILES.find((p) => p.id === profileId) ?? WATCH_PROFILES[0];
  const editable = isEditableProfile(profileId);
  const sorter = useRef(new SortedSymbols());
  const rowCache = useRef(new WatchRowCache());
  const shownRows = useRef<WatchRow[]>([]);

  const rows = useMemo(() => {
    if (!visible) return shownRows.current;
    const all = profileQuotes(live.quotes, sorter.current.of(live.quotes), profileId, lists[profileId], appMarket);
    shownRows.current = rowCache.current.rows(filterQuotes(all, filter), editable);
    return shownRows.current;
  }, [visible, live, profileId, lists, appMarket, filter, editable]);

  // The same list until a symbol arrives.
  const suggestions = useMemo(() => sorter.current.of(live.quotes), [live]);

  // Nothing selected yet: the first row shown is, even a placeholder.
  useEffect(() => {
    if (selected === "" && rows.length > 0) selectWatchRow(selectionRow(rows[0]));
  }, [selected, rows, selectWatchRow]);

  // The selection's prices follow the feed. A row of another market (the map keeps rows
  // from before a market change) never speaks for the selection.
  const { buy: selBuy, sell: selSell, last: selLast } = watchSelection ?? {};
  useEffect(() => {
    if (selected === "") return;
    const row = feedRow(live.quotes, selected, editable);
    if (!row || (selectedMarket !== "" && row.market !== selectedMarket)) return;
    if (selBuy === row.buy && selSell === row.sell && selLast === row.last) return;
    selectWatchRow(selectionRow(row));
  }, [live, selected, selectedMarket, selBuy, selSell, selLast, editable, selectWatchRow]);

  const selectFeedSymbol = useCallback(
    (symbol: string): WatchRow | null => {
      const row = feedRow(quotes, symbol, editable);
      if (row) selectWatchRow(selectionRow(row));
      return row;
    },
    [quotes, editable, selectWatchRow],
  );

  const onRowSelect = useCallback((id: RowId) => void selectFeedSymbol(String(id)), [selectFeedSymbol]);

  const remove = useCallback((symbol: string) => setLists((current) => removeWatchSymbol(current, profileId, symbol)), [profileId]);

  const rowIdOf = (target: EventTarget | null): string | null => {
    const el = target instanceof Element ? target.closest("[data-row-id]") : null;
    return el ? el.getAttribute("data-row-id") : null;
  };

  // Removing happens before the row's own click, so a removed row is not selected too.
  const onClickCapture = (e: ReactMouseEvent) => {
    if (!editable || !(e.target instanceof Element) || !e.target.closest(".watch-remove-hit")) return;
    const id = rowIdOf(e.target);
    if (id === null) return;
    e.stopPropagation();
    remove(id);
  };

  const onClick = (e: ReactMouseEvent) => {
    if (!(e.target instanceof Element) || !e.target.closest(".cell-trade-link")) return;
    const id = rowIdOf(e.target);
    if (id === null) return;
    const row = selectFeedSymbol(id);
    if (row) void openOrderForSide("buy", selectionRow(row));
  };

  const onRowContextMenu = useCallback(
    (e: ReactMouseEvent, tableRow: TableRow) => {
      e.preventDefault();
      const row = tableRow as WatchRow;
      selectFeedSymbol(row.scrip);
      setMenu({ x: e.clientX, y: e.clientY, row });
    },
    [selectFeedSymbol],
  );

  const menuItems = useMemo<ContextMenuItem[]>(() => {
    if (!menu) return [];
    const target = selectionRow(menu.row);
    const items: ContextMenuItem[] = [
      { id: "buy", label: "Buy", tone: "buy", onSelect: () => void openOrderForSide("buy", target) },
      { id: "sell", label: "Sell", tone: "sell", onSelect: () => void openOrderForSide("sell", target) },
      { id: "short", label: "Short", tone: "short", onSelect: () => void openOrderForSide("short", target) },
    ];
    if (editable) {
      const symbol = menu.row.scrip;
      items.push({ id: "remove", label: `Remove ${symbol}`, tone: "sell", onSelect: () => remove(symbol) });
    }
    return items;
  }, [menu, editable, openOrderForSide, remove]);

  const chooseProfile = (id: string) => {
    setProfileId(id);
    setFilter("");
    setAddError(null);
  };

  const add = () => {
    const symbol = normalizeSymbol(addText);
    if (symbol === "") {
      setAddError("Enter a symbol.");
      return;
    }
    if ((lists[profileId] ?? []).includes(symbol)) {
      setAddError(`${symbol} is already in this profile.`);
      return;
    }
    setLists((current) => addWatchSymbol(current, profileId, symbol));
    setAddText("");
    setAddError(null);
  };

  const symbolCount = feed.symbolCount;
  let hint: string;
  if (feed.error) {
    hint = feed.error;
  } else {
    const source = quoteSource ?? `${feedStatusLabel(feed.feedStatus)} MDGW`;
    hint = `${source} · showing ${count(rows.length)} of ${count(symbolCount)} scrips · ${profile.label}`;
    if (selected !== "") hint += ` · ${selected}`;
  }

  let emptyMessage: string;
  if (feed.error) emptyMessage = feed.error;
  else if (quoteSource !== null && symbolCount === 0) emptyMessage = `${quoteSource} · loading…`;
  else if (feed.feedStatus === "connecting" || feed.feedStatus === "idle") emptyMessage = `Connecting to live feed… ${feed.feedUrl}`;
  else if (symbolCount === 0) emptyMessage = `Live feed connected · waiting for quotes… ${feed.feedUrl}`;
  else emptyMessage = "No scrips match filter";

  return (
    <div className="terminal-panel market-watch">
      <div className="market-watch-tabs" role="tablist" aria-label="Watch profiles">
        {WATCH_PROFILES.map((p) => (
          <button
            key={p.id}
            type="button"
            role="tab"
            aria-selected={p.id === profileId}
            className={`market-watch-tab${p.id === profileId ? " is-active" : ""}`}
            onClick={() => chooseProfile(p.id)}
          >
            {p.id === ALL_MARKET && symbolCount > 0 ? `${p.label} (${count(symbolCount)})` : p.label}
          </button>
        ))}
      </div>
      <div className="market-watch-tools">
        <label className="market-watch-filter">
          <span>Filter</span>
          <input
            type="text"
            value={filter}
            placeholder={profileId === ALL_MARKET ? "Symbol / company / sector" : "Symbol"}
            onChange={(e) => setFilter(e.target.value)}
          />
        </label>
        {editable && (
          <span className="market-watch-add">
            <input
              type="text"
              aria-label="Add symbol"
              list={SUGGESTIONS_ID}
              value={addText}
              onChange={(e) => {
                setAddText(e.target.value.toUpperCase());
                setAddError(null);
              }}
              onKeyDown={(e) => {
                if (e.key === "Enter") {
                  e.preventDefault();
                  add();
                }
              }}
            />
            <button type="button" onClick={add}>
              Add
            </button>
            <datalist id={SUGGESTIONS_ID}>
              {suggestions.map((s) => (
                <option key={s} value={s} />
              ))}
            </datalist>
          </span>
        )}
        <span className="market-watch-hint" title={hint}>
          {hint}
        </span>
      </div>
      {addError && (
        <div className="market-watch-add-error" role="alert">
          {addError}
        </div>
      )}
      <div className="market-watch-table" onClickCapture={onClickCapture} onClick={onClick}>
        <TerminalTable
          columns={editable ? WATCH_COLUMNS : WATCH_COLUMNS_FIXED}
          rows={rows}
          selectedRowId={selected === "" ? null : selected}
          onRowSelect={onRowSelect}
          onRowContextMenu={onRowContextMenu}
          emptyMessage={emptyMessage}
          storageKey={TABLE_STORAGE_KEYS.marketWatch}
        />
      </div>
      {menu && <ContextMenu x={menu.x} y={menu.y} items={menuItems} onClose={() => setMenu(null)} />}
    </div>
  );
}

/** The view as the workspace registers it: the docking props are not needed. */
export function MarketWatchPanel() {
  return <MarketWatch />;
}
