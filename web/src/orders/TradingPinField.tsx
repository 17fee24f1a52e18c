// The masked trading PIN of the Bunch, Change and Cancel Order windows.
import { useId } from "react";

export function TradingPinField({ value, onChange, designMode }: { value: string; onChange: (v: string) => void; designMode: boolean }) {
  const id = useId();
  return (
    <div className="order-field order-field-wide">
      <label htmlFor={id}>Trading PIN</label>
      <input
        id={id}
        type="password"
        autoComplete="off"
        value={value}
        placeholder={designMode ? "Optional in design mode" : "Required for live orders"}
        onChange={(e) => onChange(e.target.value)}
      />
    </div>
  );
}
