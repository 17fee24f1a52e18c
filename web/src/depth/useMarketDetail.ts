// The market detail of the watch selection for the depth panels. It is fetched again only
// when the symbol or the market changes: price updates of the selection keep the book.
// Where no real book is at hand the panels get an illustrative ladder, flagged as such.
import { useEffect, useMemo, useRef, useState } from "react";

import { useWatchSelection } from "../app/selectors";
import { useAppFields } from "../app/store";
import { LatestRequest, loadLatest } from "../board/latest";
import { marketDetailPath, type MarketDetail } from "../market/detail";
import { errorText } from "../format";
import { isRecord } from "../services/values";
import { useServices } from "../services";
import { watchSelectionKey } from "../watch/selectionKey";
import { hasDepthLevels, illustrativeDepth, priceFromText } from "./levels";

export interface MarketDetailState {
  symbol: string | null;
  market: string;
  detail: MarketDetail | null;
  loading: boolean;
  error: string | null;
  /** The book on show is made up from the best prices, not the market's own. */
  illustrative: boolean;
}

export type DepthFetcher = (path: string) => Promise<unknown>;

type Outcome =
  | { kind: "none" }
  | { kind: "loading" }
  | { kind: "book"; detail: MarketDetail }
  | { kind: "noLevels"; detail: MarketDetail }
  | { kind: "failed"; error: string };

export const noLevelsText = (symbol: string) => `The OMS sent no depth levels for ${symbol}.`;

export function useMarketDetail(fetcher?: DepthFetcher): MarketDetailState {
  const { selectedSymbol, marketCode } = useAppFields("selectedSymbol", "marketCode");
  // The ladder shows the selection's prices, so the whole selection is read.
  const watchSelection = useWatchSelection();
  const { oms } = useServices();
  const symbol = watchSelection?.symbol || selectedSymbol || null;
  const market = watchSelection?.market || marketCode || "REG";

  // The same identity Market Watch gives the selection: its price moves leave it alone.
  const key = watchSelectionKey({ symbol, market });
  const [held, setHeld] = useState<{ key: string; outcome: Outcome }>({ key: "", outcome: { kind: "none" } });
  const latest = useRef(new LatestRequest());
  const fetchNow: DepthFetcher = fetcher ?? ((path) => oms.request("GET", path));
  const fetcherRef = useRef(fetchNow);
  fetcherRef.current = fetchNow;

  useEffect(() => {
    const requests = latest.current;
    if (!symbol) {
      requests.cancel();
      setHeld({ key: "", outcome: { kind: "none" } });
      return;
    }
    // Another instrument's book is never left on screen under this one's name.
    const mine = watchSelectionKey({ symbol, market });
    const setOutcome = (outcome: Outcome) => setHeld({ key: mine, outcome });
    setOutcome({ kind: "loading" });
    void loadLatest(
      requests,
      () => fetcherRef.current(marketDetailPath(symbol, market)),
      (result) => {
        if ("error" in result) return setOutcome({ kind: "failed", error: result.error });
        const body = (isRecord(result.body) ? result.body : {}) as MarketDetail;
        setOutcome(hasDepthLevels(body) ? { kind: "book", detail: body } : { kind: "noLevels", detail: body });
      },
      errorText,
    );
    return () => requests.cancel();
  }, [symbol, market]);

  // The selection's prices feed the ladder only while they belong to the shown symbol.
  const own = (watchSelection?.symbol ?? "") === symbol;
  const buy = own ? watchSelection?.buy : undefined;
  const sell = own ? watchSelection?.sell : undefined;
  const last = own ? watchSelection?.last : undefined;

  // Until the effect has caught up with a new symbol, the held outcome is another one's.
  const outcome = useMemo<Outcome>(
    () => (held.key === key ? held.outcome : symbol ? { kind: "loading" } : { kind: "none" }),
    [held, key, symbol],
  );

  return useMemo(() => {
    const base = { symbol, market, loading: false, error: null, illustrative: false, detail: null };
    switch (outcome.kind) {
      case "none":
        return base;
      case "loading":
        return { ...base, loading: true };
      case "book":
        return { ...base, detail: outcome.detail };
      case "noLevels": {
        const d = outcome.detail;
        const ladder = illustrativeDepth({ bidPrice: d.bidPrice, askPrice: d.askPrice, lastPrice: d.lastPrice });
        return {
          ...base,
          detail: { ...d, ...ladder },
          illustrative: true,
          error: noLevelsText(symbol ?? ""),
        };
      }
      case "failed": {
        const ladder = illustrativeDepth({ bidPrice: priceFromText(buy), askPrice: priceFromText(sell), lastPrice: priceFromText(last) });
        return { ...base, detail: ladder as MarketDetail, illustrative: true, error: outcome.error };
      }
    }
  }, [outcome, symbol, market, buy, sell, last]);
}
