// The account drop-downs of the account and statement panels.
import type { AccountRecord } from "../services";
import { accountCodeText } from "./paths";

/** The design-mode demo account; offered only while design mode is on. */
export const DEMO_ACCOUNT_CODE = "1840";

export interface AccountOption {
  value: string;
  label: string;
}

/**
 * One option per account (value and text its code); with no accounts, one option made from
 * the panel's account, else the demo account in design mode, else none.
 */
export function accountOptions(accounts: readonly AccountRecord[], current: unknown, designMode: boolean): AccountOption[] {
  const options: AccountOption[] = [];
  for (const a of accounts) {
    const code = accountCodeText(a.accountCode) ?? accountCodeText(a.code);
    if (code !== null && !options.some((o) => o.value === code)) options.push({ value: code, label: code });
  }
  if (options.length > 0) return options;
  const own = accountCodeText(current);
  if (own !== null) return [{ value: own, label: own }];
  return designMode ? [{ value: DEMO_ACCOUNT_CODE, label: DEMO_ACCOUNT_CODE }] : [];
}

/** The panel's account: the app's selection, else the panel's last choice, else the loader's. */
export function settleAccount(appSelection: unknown, panelChoice: unknown, loaded: unknown): string | null {
  return accountCodeText(appSelection) ?? accountCodeText(panelChoice) ?? accountCodeText(loaded);
}
