// Settings' preference form, the answers of the password and PIN changes, and the server
// URL as it may be shown.
import type { AccountRecord } from "../services";
import { isRecord, nonEmptyText, present } from "../services/values";

export const MARKETS = ["REG", "FUT", "ODL", "IDX"] as const;

export interface Prefs {
  account: string;
  market: string;
  density: "comfortable" | "compact";
}

export function prefsForm(answer: unknown, loaderCode: string | null): Prefs {
  const w = isRecord(answer) && isRecord(answer.workspace) ? answer.workspace : {};
  return {
    account: present(w.selectedAccountCode) ? String(w.selectedAccountCode) : (loaderCode ?? ""),
    market: present(w.defaultMarketCode) ? String(w.defaultMarketCode) : "REG",
    density: w.density === "compact" ? "compact" : "comfortable",
  };
}

export function prefsPatch(prefs: Prefs) {
  return { patch: { selectedAccountCode: prefs.account, defaultMarketCode: prefs.market, density: prefs.density } };
}

export function accountChoices(accounts: readonly AccountRecord[], loaderCode: string | null): { value: string; label: string }[] {
  const list = accounts
    .filter((a) => present(a.accountCode))
    .map((a) => ({ value: String(a.accountCode), label: present(a.accountName) ? String(a.accountName) : String(a.accountCode) }));
  if (list.length > 0) return list;
  return loaderCode === null ? [] : [{ value: loaderCode, label: loaderCode }];
}

/** The failure text of a change answer whose `ok` is exactly false, else null. */
export function changeFailure(answer: unknown): string | null {
  if (!isRecord(answer) || answer.ok !== false) return null;
  const error = answer.error;
  return (isRecord(error) ? nonEmptyText(error.message) : null) ?? nonEmptyText(error) ?? "Failed";
}

/** The URL without a user name or password in its authority. */
export function displayUrl(url: string): string {
  return url.replace(/^([a-z][a-z0-9+.-]*:\/\/)[^/?#]*@/i, "$1");
}

/** The live-mutations badge: the server's own yes or no, "—" when it said neither. */
export function liveMutationText(value: unknown): string {
  if (value === true) return "🔴 ENABLED";
  if (value === false) return "⚪ Disabled";
  return "—";
}
