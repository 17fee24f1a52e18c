// The account drop-down of the compact account and statement panels.
import { accountOptions } from "../accountsCommon";
import { useServices, type AccountRecord } from "../services";

export function AccountSelect({
  label,
  accounts,
  account,
  onChoose,
}: {
  label: string;
  accounts: readonly AccountRecord[];
  account: string | null;
  onChoose: (code: string) => void;
}) {
  const { standInAccount } = useServices().showcase;
  const options = accountOptions(accounts, account, standInAccount);
  return (
    <label className="tp-field">
      <span>{label}</span>
      <select value={account ?? options[0]?.value ?? ""} onChange={(e) => onChoose(e.target.value)}>
        {options.map((o) => (
          <option key={o.value} value={o.value}>
            {o.label}
          </option>
        ))}
      </select>
    </label>
  );
}
