// Cash Withdrawal Request: a withdrawal with a small calculator of what remains.
import { useRef, useState } from "react";

import { fixed, money, redactText } from "../accountsCommon";
import { useAppStore } from "../app/store";
import { errorText } from "../format";
import { openPanelWindow } from "../quotes";
import { requestWithdrawal, useServices } from "../services";
import { isRecord, nonEmptyText, typedNumber } from "../services/values";
import { requestPanelDock } from "../workspace/undocked";
import { AccountSelect } from "./AccountSelect";
import { availableAmount, remainingAmount } from "./model";
import { useAccountDetail } from "./useAccountDetail";
import "./exposure.css";

const MODES = [
  { mode: "delivery", title: "Cheque Delivery", text: "Send cheque to your registered address." },
  { mode: "pickup", title: "Cheque Pickup", text: "Pick up cheque from a branch." },
  { mode: "transfer", title: "Online Fund Transfer", text: "Transfer withdrawal amount to your linked bank account." },
] as const;
type Mode = (typeof MODES)[number]["mode"];

const BRANCHES: [string, string][] = [
  ["", "Please select"],
  ["karachi-main", "Karachi Main"],
  ["lahore-mm", "Lahore Mall Road"],
  ["islamabad", "Islamabad Blue Area"],
];

const STATEMENT_PANEL = "cash-withdrawal-statement";

export function CashWithdrawalRequest() {
  const { stateRef } = useAppStore();
  const view = useAccountDetail();
  const { oms, traits } = useServices();
  const [pin, setPin] = useState("");
  const [amount, setAmount] = useState("");
  const [mode, setMode] = useState<Mode>("delivery");
  const [branch, setBranch] = useState("");
  const [bankAccount, setBankAccount] = useState("");
  const [comments, setComments] = useState("");
  const [submitting, setSubmitting] = useState(false);
  const [outcome, setOutcome] = useState<{ ok: boolean; text: string } | null>(null);
  // Refuses a second click before the disabled state has rendered.
  const inFlight = useRef(false);

  // Kept from the last good answer; 0 before the first.
  const lastAvailable = useRef(0);
  if (view.answer !== null && view.answer !== undefined) lastAvailable.current = availableAmount(view.answer);
  const available = lastAvailable.current;
  const remaining = remainingAmount(available, amount);
  const typed = typedNumber(amount) ?? 0;
  const canSubmit = !submitting && typed > 0;

  const openStatement = () => {
    // Where no window of its own can be had, the panel opens in the workspace.
    openPanelWindow(STATEMENT_PANEL, stateRef.current).catch(() => requestPanelDock(STATEMENT_PANEL));
  };

  const submit = async () => {
    if (inFlight.current || !canSubmit) return;
    inFlight.current = true;
    setSubmitting(true);
    setOutcome(null);
    const body: Record<string, unknown> = { accountCode: view.account ?? "", pin, amount: Number(amount), mode };
    if (mode === "pickup") body.branch = branch;
    if (mode === "transfer") body.bankAccount = bankAccount;
    body.comments = comments;
    try {
      const answer = await requestWithdrawal(oms, body);
      const message = isRecord(answer) ? nonEmptyText(answer.message) : null;
      const text = message ?? traits.requestSentText;
      setOutcome({ ok: true, text: redactText(text, [pin]) });
      setAmount("");
      setComments("");
    } catch (e) {
      setOutcome({ ok: false, text: redactText(errorText(e), [pin]) });
    } finally {
      inFlight.current = false;
      setSubmitting(false);
    }
  };

  return (
    <div className="terminal-panel toolbar-panel cash-withdrawal-request" data-component="cashWithdrawalRequest">
      <div className="cwr-header">
        <div>
          <h3>Cash Withdrawal Request</h3>
          <p>Select the account for which you wish to make a cash withdrawal.</p>
        </div>
        <span className="cwr-mark" aria-hidden="true">
          PKR
        </span>
      </div>
      {view.error ? <div className="terminal-panel-error">{view.error}</div> : null}
      {outcome ? <div className={outcome.ok ? "toolbar-panel-flash" : "toolbar-panel-flash is-err"}>{outcome.text}</div> : null}
      <div className="tp-toolbar">
        <AccountSelect label="Account No" accounts={view.accounts} account={view.account} onChoose={view.choose} />
        <label className="tp-field">
          <span>PIN</span>
          <input
            type="password"
            autoComplete="off"
            value={pin}
            placeholder={traits.withdrawalPinPlaceholder ?? undefined}
            onChange={(e) => setPin(e.target.value)}
          />
        </label>
        <button type="button" className="tp-link-btn" onClick={openStatement}>
          Cash Withdrawal Statement
        </button>
        <button type="button" className="tp-link-btn is-danger">
          Forgot PIN?
        </button>
      </div>
      <div className="cwr-calc">
        <div>
          <span>Available Amount</span>
          <b>{money(available)}</b>
        </div>
        <span>−</span>
        <label>
          <span>Withdrawal Amount</span>
          <input type="number" min={0} step={0.01} placeholder="0.00" value={amount} onChange={(e) => setAmount(e.target.value)} />
        </label>
        <span>=</span>
        <div>
          <span>Remaining Amount</span>
          <b className={remaining < 0 ? "cell-down" : undefined}>{money(remaining)}</b>
        </div>
      </div>
      <div role="radiogroup" aria-label="Withdrawal mode" className="cwr-modes">
        {MODES.map((m) => (
          <div
            key={m.mode}
            role="radio"
            aria-checked={mode === m.mode}
            tabIndex={0}
            className={mode === m.mode ? "cwr-mode is-active" : "cwr-mode"}
            onClick={() => setMode(m.mode)}
          >
            <b>{m.title}</b>
            <span>{m.text}</span>
            {mode === m.mode && m.mode === "pickup" ? (
              <label>
                Branch{" "}
                <select value={branch} onChange={(e) => setBranch(e.target.value)}>
                  {BRANCHES.map(([value, label]) => (
                    <option key={value} value={value}>
                      {label}
                    </option>
                  ))}
                </select>
              </label>
            ) : null}
            {mode === m.mode && m.mode === "transfer" ? (
              <input type="text" placeholder="Account No" value={bankAccount} onChange={(e) => setBankAccount(e.target.value)} />
            ) : null}
          </div>
        ))}
      </div>
      <label className="cwr-comments">
        <span>Comments</span>
        <textarea
          rows={4}
          placeholder="Please enter your comments (if required)"
          value={comments}
          onChange={(e) => setComments(e.target.value)}
        />
      </label>
      <div className="cwr-footer">
        <span>
          Available {fixed(available, 2)} · Remaining {fixed(remaining, 2)}
        </span>
        <button type="button" className="tp-btn" disabled={!canSubmit} onClick={() => void submit()}>
          Submit
        </button>
      </div>
    </div>
  );
}
