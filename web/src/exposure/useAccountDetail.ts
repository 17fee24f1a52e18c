// The account both compact panels work on, and its detail: the app's selection, else the
// panel's last choice, else the loader's account. It follows the app's selection, so a
// pick in the Accounts panel reloads these panels too.
import { useCallback, useRef, useState } from "react";

import { accountCodeText, settleAccount, useFollowedAccount } from "../accountsCommon";
import { useAppFields, useAppStore } from "../app/store";
import { useKeptLoad } from "../quotes";
import { getAccountDetail, useServices, type AccountRecord } from "../services";

export interface AccountDetail {
  accounts: AccountRecord[];
  account: string | null;
  /** The raw answer of the detail request; null before one arrived. */
  answer: unknown;
  loading: boolean;
  error: string | null;
  reload: () => void;
  choose: (code: string) => void;
}

export function useAccountDetail(): AccountDetail {
  const { selectedAccountCode, serverUrl } = useAppFields("selectedAccountCode", "serverUrl");
  const { stateRef, patch } = useAppStore();
  const { oms } = useServices();
  const follow = useFollowedAccount(selectedAccountCode);
  const choice = useRef<string | null>(null);
  const [accounts, setAccounts] = useState<AccountRecord[]>([]);
  const [account, setAccount] = useState<string | null>(selectedAccountCode);

  const load = useKeptLoad(async () => {
    const state = stateRef.current;
    const loaded = await oms.loadAccounts({
      selectedAccountCode: state.selectedAccountCode ?? choice.current,
      selectedClientCode: state.selectedClientCode,
      user: state.user,
    });
    setAccounts(loaded.accounts);
    const code = settleAccount(state.selectedAccountCode, choice.current, loaded.code);
    choice.current = code;
    setAccount(code);
    if (!state.selectedAccountCode && code !== null) {
      follow.settled(code);
      patch({ selectedAccountCode: code });
    }
    // Without an account there is nothing to ask for (never "accountCode=null").
    const sendable = accountCodeText(code);
    return sendable === null ? null : await getAccountDetail(oms, sendable);
  }, [follow.epoch, serverUrl, oms]);

  const choose = useCallback(
    (code: string) => {
      choice.current = code;
      patch({ selectedAccountCode: code });
    },
    [patch],
  );

  return { accounts, account, answer: load.data, loading: load.loading, error: load.error, reload: load.reload, choose };
}
