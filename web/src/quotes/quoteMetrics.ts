// The two metric columns of the Detailed Quote, read from the market detail record.
import { finiteNumber, isRecord } from "../services/values";
import { DASH, percent, price2, textOrDash, volume } from "../market/cellFormats";
import { signClass } from "./kitHelpers";

export interface Metric {
  label: string;
  value: string;
  className?: string;
}

type Detail = Record<string, unknown>;
type Reader = (d: Detail) => { value: string; className?: string };

const p2 =
  (key: string): Reader =>
  (d) => ({ value: price2(d[key]) });
const vol =
  (key: string): Reader =>
  (d) => ({ value: volume(d[key]) });
const pct =
  (key: string): Reader =>
  (d) => ({ value: percent(d[key]) });
const raw =
  (key: string): Reader =>
  (d) => ({ value: textOrDash(d[key]) });
const first =
  (...keys: string[]): Reader =>
  (d) => ({ value: price2(keys.map((k) => d[k]).find((v) => finiteNumber(v) !== undefined)) });

const change: Reader = (d) => ({ value: price2(d.change), className: signClass(d.change) });
// The dash keeps its " %" here, unlike the other percentage rows.
const changePct: Reader = (d) => {
  const n = finiteNumber(d.changePercent);
  return { value: n === undefined ? `${DASH} %` : percent(n), className: signClass(d.change) };
};

const LEFT: [string, Reader][] = [
  ["Last Trade Time", raw("lastTradeTime")],
  ["Last Trade Price", p2("lastPrice")],
  ["Last Trade Volume", vol("lastTradeVolume")],
  ["Change", change],
  ["% Change", changePct],
  ["Volume", vol("totalVolume")],
  ["Approximated Value", p2("approxValue")],
  ["Trades", vol("trades")],
  ["Average Trade Volume", p2("avgTradeVolume")],
  ["Previous Close", p2("previousClose")],
  ["Minimum Price", first("lowerLock", "minPrice")],
  ["Maximum Price", first("upperCap", "maxPrice")],
  ["Market Range", p2("marketRange")],
  ["% Market Range", pct("marketRangePct")],
  ["Todays Open", p2("open")],
  ["Spread", p2("spread")],
  ["% Spread", pct("spreadPct")],
  ["Last Trade Date", raw("lastTradeDate")],
];

const RIGHT: [string, Reader][] = [
  ["Total Bid Quantity", vol("bidVolume")],
  ["Total Offer Quantity", vol("askVolume")],
  ["Bid / Offer Ratio", raw("bidOfferRatio")],
  ["No. Of Bids", vol("bidCount")],
  ["No. Of Offers", vol("askCount")],
  ["High", p2("high")],
  ["Low", p2("low")],
  ["Average", p2("average")],
  ["Current Range", p2("currentRange")],
  ["% Current Range", pct("currentRangePct")],
  ["52 Week High", p2("week52High")],
  ["52 Week Low", p2("week52Low")],
  ["52 Week Average", p2("week52Avg")],
  ["% Today & 52 Week High", pct("pctVs52High")],
  ["% Today & 52 Week Low", pct("pctVs52Low")],
  ["% Today & 52 Week Average", pct("pctVs52Avg")],
  ["52 Week Range", p2("week52Range")],
  ["% 52 Week Range", pct("week52RangePct")],
];

function column(spec: [string, Reader][], detail: unknown): Metric[] {
  const d = isRecord(detail) ? detail : {};
  return spec.map(([label, read]) => {
    const { value, className } = read(d);
    return className ? { label, value, className } : { label, value };
  });
}

export function quoteMetrics(detail: unknown): { left: Metric[]; right: Metric[] } {
  return { left: column(LEFT, detail), right: column(RIGHT, detail) };
}

export const DEFAULT_QUOTE_SYMBOL = "OGDC";
