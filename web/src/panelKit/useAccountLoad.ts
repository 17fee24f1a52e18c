// Loading for panels that work on the selected account: the accounts loader runs first and
// its choice is stored in the app state without starting a second load; a choice made
// anywhere else reloads.
import { useAppSelector, useAppStore } from "../app/store";
import { useFollowedAccount } from "../accountsCommon";
import { useAsync, type AsyncState } from "../format";
import { useServices, type AccountRecord, type Services } from "../services";

export interface AccountContext {
  accounts: AccountRecord[];
  code: string | null;
  clientCode: string | null;
}

export function useAccountLoad<T>(
  load: (account: AccountContext, services: Services) => Promise<T>,
  deps: readonly unknown[] = [],
): AsyncState<{ account: AccountContext; data: T | null }> {
  const { stateRef, patch } = useAppStore();
  const selectedAccountCode = useAppSelector((s) => s.selectedAccountCode);
  const services = useServices();
  const { epoch, settled } = useFollowedAccount(selectedAccountCode);

  return useAsync(async () => {
    const s = stateRef.current;
    const { accounts, code, clientCode } = await services.oms.loadAccounts({
      selectedAccountCode: s.selectedAccountCode,
      selectedClientCode: s.selectedClientCode,
      user: s.user,
    });
    settled(code);
    patch({ selectedAccountCode: code, selectedClientCode: clientCode });
    const account = { accounts, code, clientCode };
    // Without an account there is nothing to ask for: no request carries a null account.
    if (code === null) return { account, data: null };
    return { account, data: await load(account, services) };
  }, [epoch, services, ...deps]);
}
