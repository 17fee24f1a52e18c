// The market detail record (GET /api/oms/market/detail) that the board, the depth panels
// and the Detailed Quote read. Every key is optional.

export interface DetailLevel {
  price?: unknown;
  quantity?: unknown;
  orderCount?: unknown;
  flag?: unknown;
  [key: string]: unknown;
}

export interface LevelSides {
  buyLevels?: unknown;
  sellLevels?: unknown;
  bids?: unknown;
  asks?: unknown;
}

export interface DetailQuote {
  companyName?: unknown;
  lastPrice?: unknown;
  netChange?: unknown;
  changePercent?: unknown;
  openPrice?: unknown;
  highPrice?: unknown;
  lowPrice?: unknown;
  previousClose?: unknown;
  averagePrice?: unknown;
  totalVolume?: unknown;
  [key: string]: unknown;
}

export interface MarketDetail {
  quote?: DetailQuote;
  companyName?: unknown;
  name?: unknown;
  sector?: unknown;
  marketCode?: unknown;
  mbo?: LevelSides;
  mbp?: LevelSides;
  depth?: LevelSides;
  history?: unknown;
  lastPrice?: unknown;
  bidPrice?: unknown;
  askPrice?: unknown;
  bidVolume?: unknown;
  askVolume?: unknown;
  [key: string]: unknown;
}

export { marketDetailPath } from "../services/calls";

/** The market a board detail asks for: REG under the "ALL" tab, else the tab's own code. */
export function detailMarketForSegment(segment: string | null | undefined): string {
  return !segment || segment === "ALL" ? "REG" : segment;
}
