// The four request forms of the Accounts panel. Values are sent as typed (the OMS checks
// them); an empty PIN goes out as null, and no outcome ever shows the typed PIN.
import { useState, type ReactNode } from "react";

import { jsonPreview, money, redactText, redactValue, typedAmount } from "../accountsCommon";
import { errorText } from "../format";
import { BusyButton } from "../orders/BusyButton";
import { markDelivery, requestBankWithdrawal, requestFundTransfer, requestWithdrawal, useServices } from "../services";
import { FlashBox, type Flash } from "../table";
import { bankOptions, branchOptions, deliveryOptions, outcome, pmexOptions, type ActionsData, type Option } from "./model";
import { recordOf, type JsonRecord } from "../services/values";

const pinOrNull = (pin: string) => (pin === "" ? null : pin);

function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="acct-field">
      <span>{label}</span>
      {children}
    </label>
  );
}

function Select({ value, options, onChange, empty }: { value: string; options: Option[]; onChange: (v: string) => void; empty: string }) {
  return (
    <select value={value} onChange={(e) => onChange(e.target.value)}>
      {options.length === 0 ? <option value="">{empty}</option> : null}
      {options.map((o, i) => (
        <option key={`${o.value}\u0000${i}`} value={o.value}>
          {o.label}
        </option>
      ))}
    </select>
  );
}

function Pin({ value, onChange }: { value: string; onChange: (v: string) => void }) {
  return (
    <Field label="PIN (if required)">
      <input type="password" autoComplete="off" value={value} onChange={(e) => onChange(e.target.value)} />
    </Field>
  );
}

function Amount({ value, onChange }: { value: string; onChange: (v: string) => void }) {
  return (
    <Field label="Amount">
      <input type="number" min={0} step={0.01} value={value} onChange={(e) => onChange(e.target.value)} />
    </Field>
  );
}

export function ActionsTab({ code, data, holdings }: { code: string; data: ActionsData; holdings: JsonRecord[] }) {
  const context = data.context;
  const branches = branchOptions(context);
  const banks = bankOptions(context);
  const pmex = pmexOptions(context);
  const symbols = deliveryOptions(context, holdings);
  const [flash, setFlash] = useState<Flash | null>(null);
  const { oms } = useServices();

  const [wd, setWd] = useState({ amount: "", deliveryMode: "cheque_delivery", branch: "", pin: "" });
  const [bank, setBank] = useState({ amount: "", bankRef: banks[0]?.value ?? "", pin: "" });
  const [fx, setFx] = useState({ amount: "", direction: "kse_to_pmex", pmexAccount: pmex[0]?.value ?? "", pin: "" });
  const [md, setMd] = useState({ symbol: symbols[0]?.value ?? "", qty: "", pin: "" });

  // Every outcome is shown without the PIN typed in the form that produced it.
  const act = async (pin: string, send: () => Promise<string>) => {
    try {
      setFlash({ ok: true, text: redactText(await send(), [pin]) });
    } catch (e) {
      setFlash({ ok: false, text: redactText(errorText(e), [pin]) });
    }
  };

  const withdrawalInput = () => {
    const input: Record<string, unknown> = { accountCode: code, amount: typedAmount(wd.amount), deliveryMode: wd.deliveryMode };
    if (wd.branch !== "") input.branch = wd.branch;
    input.pin = pinOrNull(wd.pin);
    return input;
  };

  const validate = () =>
    act(wd.pin, async () => {
      const answer = await requestWithdrawal(oms, { validateOnly: true, input: withdrawalInput() });
      const a = recordOf(answer);
      return jsonPreview(redactValue(a.validation !== undefined ? a.validation : answer, [wd.pin]), 500);
    });
  const submitWithdrawal = () => act(wd.pin, async () => outcome("Submitted", await requestWithdrawal(oms, { input: withdrawalInput() })));
  const submitBank = () =>
    act(bank.pin, async () =>
      outcome(
        "Bank WD",
        await requestBankWithdrawal(oms, {
          accountCode: code,
          amount: typedAmount(bank.amount),
          bankRef: bank.bankRef,
          pin: pinOrNull(bank.pin),
        }),
      ),
    );
  const submitTransfer = () =>
    act(fx.pin, async () =>
      outcome(
        "Transfer",
        await requestFundTransfer(oms, {
          accountCode: code,
          amount: typedAmount(fx.amount),
          pmexAccount: fx.pmexAccount,
          direction: fx.direction,
          pin: pinOrNull(fx.pin),
        }),
      ),
    );
  const submitDelivery = () =>
    act(md.pin, async () =>
      outcome(
        "Mark delivery",
        await markDelivery(oms, {
          accountCode: code,
          rows: [{ symbol: md.symbol, quantity: typedAmount(md.qty) }],
          pin: pinOrNull(md.pin),
        }),
        false,
      ),
    );

  return (
    <div className="acct-actions">
      {data.contextError ? <p className="error">Context: {data.contextError}</p> : null}
      <p className="acct-note">Request context net cash: {money(context.netCash)} · deposits endpoint skipped (admin only)</p>

      <section className="acct-block" aria-label="Cash withdrawal">
        <h4>Cash withdrawal</h4>
        <Amount value={wd.amount} onChange={(amount) => setWd({ ...wd, amount })} />
        <Field label="Delivery">
          <select value={wd.deliveryMode} onChange={(e) => setWd({ ...wd, deliveryMode: e.target.value })}>
            <option value="cheque_delivery">Cheque delivery</option>
            <option value="branch_pickup">Branch pickup</option>
          </select>
        </Field>
        <Field label="Branch">
          <select value={wd.branch} onChange={(e) => setWd({ ...wd, branch: e.target.value })}>
            <option value="">—</option>
            {branches.map((b, i) => (
              <option key={`${b.value}\u0000${i}`} value={b.value}>
                {b.label}
              </option>
            ))}
          </select>
        </Field>
        <Pin value={wd.pin} onChange={(pin) => setWd({ ...wd, pin })} />
        <BusyButton onClick={validate} loadingText="Validating…">
          Validate
        </BusyButton>
        <BusyButton onClick={submitWithdrawal} loadingText="Submitting…">
          Submit
        </BusyButton>
      </section>

      <section className="acct-block" aria-label="Bank withdrawal">
        <h4>Bank withdrawal</h4>
        <Amount value={bank.amount} onChange={(amount) => setBank({ ...bank, amount })} />
        <Field label="Bank">
          <Select value={bank.bankRef} options={banks} empty="No verified banks" onChange={(bankRef) => setBank({ ...bank, bankRef })} />
        </Field>
        <Pin value={bank.pin} onChange={(pin) => setBank({ ...bank, pin })} />
        <BusyButton onClick={submitBank} loadingText="Submitting…">
          Submit
        </BusyButton>
      </section>

      <section className="acct-block" aria-label="Fund transfer">
        <h4>Fund transfer (KSE ↔ PMEX)</h4>
        <Amount value={fx.amount} onChange={(amount) => setFx({ ...fx, amount })} />
        <Field label="Direction">
          <select value={fx.direction} onChange={(e) => setFx({ ...fx, direction: e.target.value })}>
            <option value="kse_to_pmex">KSE → PMEX</option>
            <option value="pmex_to_kse">PMEX → KSE</option>
          </select>
        </Field>
        <Field label="PMEX account">
          <Select value={fx.pmexAccount} options={pmex} empty="No linked PMEX" onChange={(pmexAccount) => setFx({ ...fx, pmexAccount })} />
        </Field>
        <Pin value={fx.pin} onChange={(pin) => setFx({ ...fx, pin })} />
        <BusyButton onClick={submitTransfer} loadingText="Submitting…">
          Submit
        </BusyButton>
      </section>

      <section className="acct-block" aria-label="Mark delivery">
        <h4>Mark delivery</h4>
        <Field label="Symbol">
          <Select value={md.symbol} options={symbols} empty="—" onChange={(symbol) => setMd({ ...md, symbol })} />
        </Field>
        <Field label="Qty">
          <input type="number" min={1} step={1} value={md.qty} onChange={(e) => setMd({ ...md, qty: e.target.value })} />
        </Field>
        <Pin value={md.pin} onChange={(pin) => setMd({ ...md, pin })} />
        <BusyButton onClick={submitDelivery} loadingText="Submitting…">
          Submit
        </BusyButton>
      </section>

      <FlashBox flash={flash} />
    </div>
  );
}
