// The result line under an order window's form, and the footer that holds it with the
// window's submit and close buttons.
import type { ReactNode } from "react";

import { BusyButton } from "./BusyButton";

export type OrderResult = { ok: true; text: string } | { ok: false; text: string } | null;

export function OrderFlash({ result }: { result: OrderResult }) {
  if (!result || !result.text) return null;
  return (
    <div className={`order-ticket-flash ${result.ok ? "ok" : "err"}`} role={result.ok ? "status" : "alert"}>
      {result.text}
    </div>
  );
}

export interface OrderFooterProps {
  result: OrderResult;
  onSubmit: () => Promise<unknown> | unknown;
  submitText: ReactNode;
  submitDisabled?: boolean;
  onClose: () => void;
  closeText: string;
}

export function OrderFooter({ result, onSubmit, submitText, submitDisabled, onClose, closeText }: OrderFooterProps) {
  return (
    <>
      <OrderFlash result={result} />
      <div className="order-actions">
        <BusyButton className="btn-live" loadingText="Submitting…" disabled={submitDisabled} onClick={onSubmit} onePerMultiClick>
          {submitText}
        </BusyButton>
        <button type="button" className="order-btn" onClick={onClose}>
          {closeText}
        </button>
      </div>
    </>
  );
}
