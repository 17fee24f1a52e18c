// Exposure figures, market rows and position rows from an account's detail, and the
// available amount of a cash withdrawal.
import { DASH, fixed, money, redactValue, textOrDash } from "../accountsCommon";
import { finiteNumber, given, isRecord, recordOf, typedNumber, type JsonRecord } from "../services/values";
import type { ColumnDef, TableRow } from "../table";

export function detailOf(answer: unknown): JsonRecord | null {
  if (answer === null || answer === undefined || answer === "") return null;
  const top = recordOf(answer);
  return isRecord(top.detail) ? top.detail : top;
}

export function summaryOf(detail: JsonRecord | null): JsonRecord {
  const d = detail ?? {};
  return isRecord(d.summary) ? d.summary : recordOf(d.exposure);
}

export const FIGURES = [
  ["netCash", "Net Cash"],
  ["ledgerBalance", "Ledger Balance"],
  ["soldCollaterals", "Sold Collaterals"],
  ["profitLoss", "Profit Loss"],
  ["mtmPl", "MTM P/L"],
  ["loan", "Loan"],
  ["marginPosted", "Margin Posted"],
  ["collaterals", "Collaterals"],
  ["afterHaircut", "After Haircut"],
  ["liquidityTotal", "Liquidity Total"],
  ["total", "Total"],
] as const;

export type FigureKey = (typeof FIGURES)[number][0];
export type Figures = Record<FigureKey, unknown>;

const orElse = (a: unknown, b: unknown): unknown => (given(a) ? a : b);

// A figure the OMS did not send stays missing and shows "—": a made-up 0 would read as a
// definite balance.
export function exposureFigures(detail: JsonRecord | null): Figures {
  const d = detail ?? {};
  if (isRecord(d.exposureMetrics)) return d.exposureMetrics as Figures;
  const s = summaryOf(detail);
  return {
    netCash: s.netCash,
    ledgerBalance: orElse(s.ledgerBalance, s.netCash),
    soldCollaterals: s.soldCollaterals,
    profitLoss: s.profitLoss,
    mtmPl: s.mtmPl,
    loan: s.loan,
    marginPosted: s.marginPosted,
    collaterals: orElse(s.collaterals, s.portfolioValue),
    afterHaircut: orElse(s.afterHaircut, s.portfolioValue),
    liquidityTotal: orElse(s.liquidityTotal, s.buyingPower),
    total: orElse(s.total, s.buyingPower),
  };
}

export const MARKET_COLUMNS: ColumnDef[] = [
  { key: "metric", label: "Market Name", width: 200, minWidth: 140 },
  { key: "reg", label: "REG", width: 110, minWidth: 80, align: "right" },
  { key: "fut", label: "FUT", width: 110, minWidth: 80, align: "right" },
  { key: "ipo", label: "IPO", width: 110, minWidth: 80, align: "right" },
  { key: "odl", label: "ODL", width: 110, minWidth: 80, align: "right" },
];

const alt = (i: number) => (i % 2 === 1 ? { rowClass: "row-alt" } : {});

export function marketRows(detail: JsonRecord | null, figures: Figures): TableRow[] {
  const d = detail ?? {};
  if (Array.isArray(d.marketExposure)) {
    return d.marketExposure.map((r, i) => {
      // Shown as they stand, nested values included: no secret may come along.
      const row = recordOf(redactValue(r));
      return { ...row, id: row.metric === undefined || row.metric === null ? i : String(row.metric), ...alt(i) };
    });
  }
  // Without the OMS's own rows only the account's limits are known; usage, leverage, the
  // orders' amounts and the other segments were not sent, so they show "—", not 0.
  const liq = money(figures.liquidityTotal);
  const total = money(figures.total);
  const rows: [string, string, string, string, string][] = [
    ["Usage", DASH, DASH, DASH, DASH],
    ["Floating Balance", liq, liq, DASH, DASH],
    ["Cash & Collaterals Leverage (%)", DASH, DASH, DASH, DASH],
    ["Allowed Limit", total, liq, DASH, DASH],
    ["Open Orders", DASH, DASH, DASH, DASH],
    ["Outstanding Orders (Limits)", DASH, DASH, DASH, DASH],
    ["Available Amount", total, liq, DASH, DASH],
  ];
  return rows.map(([metric, reg, fut, ipo, odl], i) => ({ id: metric, metric, reg, fut, ipo, odl, ...alt(i) }));
}

export function positionRows(detail: JsonRecord | null): TableRow[] {
  const d = detail ?? {};
  const source = Array.isArray(d.holdings) ? d.holdings : Array.isArray(d.openPositions) ? d.openPositions : [];
  return source.map((p, i) => {
    const h = recordOf(p);
    return {
      id: `${textOrDash(h.symbol)}-${i}`,
      metric: textOrDash(h.symbol),
      reg: `${fixed(h.quantity, 0)} @ ${fixed(h.last, 2)}`,
      fut: "—",
      ipo: "—",
      odl: money(h.marketValue),
      ...alt(i),
    };
  });
}

/** The amount a withdrawal can draw on: net cash, else buying power, else 0. */
export function availableAmount(answer: unknown): number {
  const top = recordOf(answer);
  const detail = recordOf(top.detail);
  const s = isRecord(detail.summary) ? detail.summary : recordOf(top.summary);
  return finiteNumber(s.netCash) ?? finiteNumber(s.buyingPower) ?? 0;
}

/** Remaining = available when the typed amount is empty or not a number, else the difference. */
export function remainingAmount(available: number, typed: string): number {
  return available - (typedNumber(typed) ?? 0);
}

/** The account's exposure with two decimals and " %"; "—" alone when the OMS sent none. */
export function exposurePercentText(value: unknown): string {
  const text = fixed(value, 2);
  return text === DASH ? DASH : `${text} %`;
}
