// The outcome of an order command: banner, routing facts and one box per command sent.
import type { ActionReceipt } from "../services";
import { FlashBox, type Flash } from "./FlashBox";

export interface ReceiptValue {
  error?: string;
  banner?: Flash;
  receipt?: ActionReceipt;
}

export function ReceiptBlock({ value }: { value: ReceiptValue | null | undefined }) {
  if (!value) return null;
  if (value.error) return <div className="flash err">{value.error}</div>;
  const banner = value.banner ? <FlashBox flash={value.banner} /> : null;
  const receipt = value.receipt;
  if (!receipt) return banner;

  const commands = Array.isArray(receipt.commands) ? receipt.commands : [];
  const allAccepted = commands.every((c) => c.accepted === true);
  return (
    <>
      {banner}
      <div className={`receipt-block ${allAccepted ? "ok" : "err"}`}>
        <div className="receipt-head">
          <span>
            <b>{receipt.action || "command"}</b>
            {" · "}
            {receipt.exchangeRouted === true ? (
              <span className="live-badge live">🔴 EXCHANGE ROUTED</span>
            ) : (
              <span className="live-badge sim">⚪ NOT SENT TO EXCHANGE</span>
            )}
            {" · mode: "}
            <code>{receipt.routingMode || "unknown"}</code>
          </span>
          <span className={`status-pill ${allAccepted ? "pill-ok" : "pill-err"}`}>{allAccepted ? "✓ ACCEPTED" : "✗ REJECTED"}</span>
        </div>
        {commands.map((c, i) => (
          <div key={i} className={`receipt-cmd ${c.accepted ? "accepted" : "rejected"}`}>
            <div className="receipt-cmd-head">
              <b>{c.header}</b>{" "}
              <span className={`status-pill ${c.accepted ? "pill-ok" : "pill-err"}`}>{c.accepted ? "✓ Accepted" : "✗ Rejected"}</span>
            </div>
            {c.rawReply ? <code className="receipt-reply">{c.rawReply}</code> : null}
            {c.wire ? (
              <>
                <div className="receipt-wire-label">Wire:</div>
                <code className="receipt-wire">{c.wire}</code>
              </>
            ) : null}
          </div>
        ))}
        {commands.length === 0 && <p className="raw-note">No command details returned.</p>}
      </div>
    </>
  );
}
