// The account drop-downs of the account and statement panels.
import type { AccountRecord } from "../services";
import { accountCodeText } from "./paths";

export interface AccountOption {
  value: string;
  label: string;
}

/**
 * One option per account (value and text its code), led by the panel's account when the
 * list lacks it; with neither, the session's stand-in account (design mode's demo
 * account), else none.
 */
export function accountOptions(accounts: readonly AccountRecord[], current: unknown, standIn: string | null): AccountOption[] {
  const options: AccountOption[] = [];
  for (const a of accounts) {
    const code = accountCodeText(a.accountCode) ?? accountCodeText(a.code);
    if (code !== null && !options.some((o) => o.value === code)) options.push({ value: code, label: code });
  }
  const own = accountCodeText(current);
  // The account the panel works on is always shown, even when the list lacks it.
  if (own !== null && !options.some((o) => o.value === own)) options.unshift({ value: own, label: own });
  if (options.length > 0) return options;
  return standIn !== null ? [{ value: standIn, label: standIn }] : [];
}

/** The panel's account: the app's selection, else the panel's last choice, else the loader's. */
export function settleAccount(appSelection: unknown, panelChoice: unknown, loaded: unknown): string | null {
  return accountCodeText(appSelection) ?? accountCodeText(panelChoice) ?? accountCodeText(loaded);
}
