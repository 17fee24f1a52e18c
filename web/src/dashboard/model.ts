// The dashboard answer as the cards read it: every missing object counts as empty and
// every missing figure takes its default.
import { count, DASH, fixed, firstText, money } from "../accountsCommon";
import { given, listOf, recordOf, type JsonRecord } from "../services/values";

export interface DashboardView {
  accountLabel: string;
  source: string;
  portfolioValue: string;
  buyingPower: string;
  /** "0 % exposure" style line, or null when the answer has no exposure figure. */
  exposureLine: string | null;
  session: string;
  symbols: string;
  gateway: string;
  pending: string;
  outstanding: string;
  filled: string;
  rejected: string;
  exposureBig: string;
  available: string;
}

function capitalised(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

export function dashboardOf(answer: unknown): JsonRecord {
  return recordOf(recordOf(answer).dashboard);
}

/** The account the app should select: an account already selected always wins. */
export function chooseAccount(answer: unknown, selected: unknown, userCodes: unknown): string | null {
  const d = dashboardOf(answer);
  const accounts = listOf(d.accounts);
  const codes = listOf(userCodes);
  return firstText(
    selected,
    recordOf(d.selectedAccount).accountCode,
    recordOf(d.workspace).selectedAccountCode,
    recordOf(accounts[0]).accountCode,
    codes[0],
  );
}

export function dashboardView(answer: unknown, selected: unknown): DashboardView {
  const top = recordOf(answer);
  const d = dashboardOf(answer);
  const account = recordOf(d.selectedAccount);
  const summary = recordOf(d.accountSummary);
  const market = recordOf(d.market);
  const trading = recordOf(d.trading);
  const exposure = summary.exposurePercent;
  const hasExposure = given(exposure);
  const trade = firstText(recordOf(d.gateway).trade);
  return {
    accountLabel: firstText(account.accountName, account.accountCode, selected) ?? DASH,
    source: firstText(top.source) ?? DASH,
    portfolioValue: money(summary.portfolioValue),
    buyingPower: money(summary.buyingPower),
    exposureLine: hasExposure ? `${fixed(exposure, 0)}% exposure` : null,
    session: firstText(recordOf(market.session).marketCode, market.marketTiming) ?? "REG",
    symbols: count(market.symbolCount),
    gateway: trade === null ? "unknown" : capitalised(trade),
    pending: count(trading.pendingCount),
    outstanding: count(trading.outstandingCount),
    filled: count(trading.filledCount),
    rejected: count(trading.rejectedCount),
    exposureBig: `${fixed(hasExposure ? exposure : 0, 1)}%`,
    available: `${money(summary.buyingPower)} available`,
  };
}
