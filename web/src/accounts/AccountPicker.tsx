// The account drop-down of the Accounts, Trading and Reports panels.
import { useState } from "react";

import type { AccountRecord } from "../services";
import { present } from "../services/values";

export interface AccountPickerProps {
  accounts: readonly AccountRecord[];
  code: string | null;
  onChange: (code: string) => unknown;
}

function optionLabel(a: AccountRecord, code: string): string {
  const name = a.accountName === undefined || a.accountName === null || a.accountName === "" ? code : String(a.accountName);
  return `${name} (${code})`;
}

export function AccountPicker({ accounts, code, onChange }: AccountPickerProps) {
  const [changing, setChanging] = useState(false);
  const options = accounts
    .filter((a) => present(a.accountCode))
    .map((a) => ({ value: String(a.accountCode), label: optionLabel(a, String(a.accountCode)) }));
  // The account in use is always among the options, so the drop-down never shows another.
  if (code && !options.some((o) => o.value === code)) options.unshift({ value: code, label: code });

  const choose = async (next: string) => {
    setChanging(true);
    try {
      await onChange(next);
    } finally {
      setChanging(false);
    }
  };

  return (
    <div className="form-row account-pick">
      <label>
        Account{" "}
        <select value={code ?? ""} disabled={changing} onChange={(e) => void choose(e.target.value).catch(() => undefined)}>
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
