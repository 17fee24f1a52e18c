// The masked trading PIN of the Bunch, Change and Cancel Order windows.
import { useId } from "react";

import { useServices } from "../services";

export function TradingPinField({ value, onChange }: { value: string; onChange: (v: string) => void }) {
  const id = useId();
  const { pinPlaceholder } = useServices().traits;
  return (
    <div className="order-field order-field-wide">
      <label htmlFor={id}>Trading PIN</label>
      <input
        id={id}
        type="password"
        autoComplete="off"
        value={value}
        placeholder={pinPlaceholder}
        onChange={(e) => onChange(e.target.value)}
      />
    </div>
  );
}
