// Which account an order window trades for: the selected one, else the user's first,
// refined by the OMS account list when it answers.
import { useEffect, useState } from "react";

import { useAppFields, type ClientUser } from "../app/store";
import { useServices, type OmsApi } from "../services";
import { present } from "../services/values";

export interface OrderAccount {
  accountCode: string | null;
  clientCode: string | null;
}

const text = (v: unknown): string | null => (present(v) ? String(v) : null);

export function baseAccount(selectedAccountCode: unknown, user: ClientUser | null): string | null {
  const first = Array.isArray(user?.accountCodes) ? user.accountCodes[0] : undefined;
  return text(selectedAccountCode) ?? text(first);
}

/** The account of an order window; a failed lookup falls back to the base account silently. */
export async function resolveOrderAccount(
  oms: Pick<OmsApi, "loadAccounts">,
  selectedAccountCode: unknown,
  user: ClientUser | null,
): Promise<OrderAccount> {
  const base = baseAccount(selectedAccountCode, user);
  try {
    const found = await oms.loadAccounts({ selectedAccountCode: base, user });
    const code = text(found.code);
    return { accountCode: code ?? base, clientCode: text(found.clientCode) ?? code ?? base };
  } catch {
    return { accountCode: base, clientCode: base };
  }
}

export function useOrderAccount(active: boolean): OrderAccount {
  const { selectedAccountCode, user } = useAppFields("selectedAccountCode", "user");
  const { oms } = useServices();
  const [account, setAccount] = useState<OrderAccount>(() => {
    const base = baseAccount(selectedAccountCode, user);
    return { accountCode: base, clientCode: base };
  });

  useEffect(() => {
    if (!active) return;
    let current = true;
    const base = baseAccount(selectedAccountCode, user);
    setAccount({ accountCode: base, clientCode: base });
    void resolveOrderAccount(oms, selectedAccountCode, user).then((found) => {
      if (current) setAccount(found);
    });
    return () => {
      current = false;
    };
  }, [active, selectedAccountCode, user, oms]);

  return account;
}
