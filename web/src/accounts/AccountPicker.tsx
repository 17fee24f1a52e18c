// Stand-in until the Accounts panel's own picker is merged.
import { useState } from "react";

import type { AccountRecord } from "../services";

export function AccountPicker({ accounts, code, onChange }: { accounts: readonly AccountRecord[]; code: string | null; onChange: (code: string) => unknown }) {
  const [busy, setBusy] = useState(false);
  const options = accounts.length
    ? accounts.map((a) => ({ value: String(a.accountCode ?? ""), label: `${String(a.accountName ?? a.accountCode ?? "")} (${String(a.accountCode ?? "")})` }))
    : code
      ? [{ value: code, label: code }]
      : [];
  return (
    <div className="form-row account-pick">
      <label>
        Account
        <select
          value={code ?? ""}
          disabled={busy}
          onChange={(e) => {
            setBusy(true);
            void Promise.resolve(onChange(e.target.value)).finally(() => setBusy(false));
          }}
        >
          {options.map((o) => (
            <option key={o.value} value={o.value}>
              {o.label}
            </option>
          ))}
        </select>
      </label>
    </div>
  );
}
