// Screener requests and the company rows it shows.
import { fixed, textOrDash, firstText } from "../accountsCommon";
import { isRecord } from "../services/values";

export const COMPANY_LIMIT = 80;
export const DETAIL_LIMIT = 5000;

export interface CompanyRow {
  /** The symbol as the server sent it, for the detail request. */
  key: string;
  symbol: string;
  name: string;
  sector: string;
  eps: string;
  book: string;
  pe: string;
}

export function companies(answer: unknown): unknown[] {
  const list = isRecord(answer) ? answer.companies : undefined;
  return Array.isArray(list) ? list.slice(0, COMPANY_LIMIT) : [];
}

export function companyRow(raw: unknown): CompanyRow {
  const c = isRecord(raw) ? raw : {};
  return {
    key: c.symbol === null || c.symbol === undefined ? "" : String(c.symbol),
    symbol: textOrDash(c.symbol),
    name: firstText(c.companyName, c.name) ?? "—",
    sector: textOrDash(c.sector),
    eps: fixed(c.eps, 2),
    book: fixed(c.bookValue, 2),
    pe: firstText(c.peRatio) ?? "—",
  };
}
