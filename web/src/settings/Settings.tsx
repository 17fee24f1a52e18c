// Who is signed in, the OMS's live-trading status, the preferences the OMS keeps for the
// client, and the password and PIN changes.
import { useEffect, useState } from "react";

import { useAppSelector, useAppStore } from "../app/store";
import { redactText } from "../accountsCommon";
import { errorText, useAsync } from "../format";
import { BusyButton } from "../orders/BusyButton";
import { Card, Cards, Options } from "../panelKit";
import { requestPasswordChange, requestPinChange, useServices, workspacePreferences } from "../services";
import type { JsonRecord } from "../services/values";
import { FlashBox, PanelLoadNote, type Flash } from "../table";
import { liveExchangeAccount } from "../trading/liveAccount";
import { MARKETS, accountChoices, changeFailure, displayUrl, liveMutationText, prefsForm, prefsPatch, type Prefs } from "./model";
import "./settings.css";

const NO_PASSWORD = { current: "", next: "", confirm: "" };
const NO_PIN = { password: "", current: "", next: "", confirm: "" };

function Masked({ label, value, onChange }: { label: string; value: string; onChange: (v: string) => void }) {
  return (
    <label>
      {label} <input type="password" autoComplete="off" value={value} onChange={(e) => onChange(e.target.value)} />
    </label>
  );
}

export function Settings() {
  const { stateRef, patch } = useAppStore();
  const user = useAppSelector((s) => s.user);
  const serverUrl = useAppSelector((s) => s.serverUrl);
  const services = useServices();
  const { oms } = services;
  // The URL every OMS call of the window goes to.
  const omsUrl = (appUrl: string) => services.settings.omsServerUrl() || appUrl;
  const settings = useAsync(async () => {
    const prefs = await workspacePreferences(oms, {});
    const s = stateRef.current;
    const loaded = await oms.loadAccounts({
      selectedAccountCode: s.selectedAccountCode,
      selectedClientCode: s.selectedClientCode,
      user: s.user,
    });
    patch({ selectedAccountCode: loaded.code, selectedClientCode: loaded.clientCode });
    let health: JsonRecord | null = null;
    try {
      health = await services.invoke("oms_health", { serverUrl: omsUrl(s.serverUrl) });
    } catch {
      // A failed health check only leaves the status cards empty.
    }
    return { prefs: prefsForm(prefs, loaded.code), accounts: loaded.accounts, code: loaded.code, health };
  }, [services]);
  const [flash, setFlash] = useState<Flash | null>(null);
  const [prefs, setPrefs] = useState<Prefs | null>(null);
  const [password, setPassword] = useState(NO_PASSWORD);
  const [pin, setPin] = useState(NO_PIN);
  // The form shows what the server has after every load.
  useEffect(() => {
    if (settings.data) setPrefs(settings.data.prefs);
  }, [settings.data]);

  if (settings.loading || settings.error || !settings.data || !prefs)
    return <PanelLoadNote loading={settings.loading || (!!settings.data && !prefs)} error={settings.error} />;
  const { accounts, code, health } = settings.data;
  const username = user?.username;
  const secrets = [password.current, password.next, password.confirm, pin.password, pin.current, pin.next, pin.confirm];

  const act = async (send: () => Promise<unknown>, done: string, after?: () => void) => {
    try {
      const failure = changeFailure(await send());
      if (failure !== null) throw new Error(failure);
      after?.();
      setFlash({ ok: true, text: done });
    } catch (e) {
      setFlash({ ok: false, text: redactText(errorText(e), secrets) });
    }
    settings.reload();
  };
  const savePrefs = () =>
    act(
      () => workspacePreferences(oms, prefsPatch(prefs)),
      "Preferences saved",
      () => patch({ selectedAccountCode: prefs.account === "" ? null : prefs.account }),
    );
  const changePassword = () =>
    act(
      () =>
        requestPasswordChange(oms, {
          username,
          currentPassword: password.current,
          newPassword: password.next,
          confirmPassword: password.confirm,
        }),
      "Password updated",
      () => setPassword(NO_PASSWORD),
    );
  const changePin = () =>
    act(
      () =>
        requestPinChange(oms, {
          username,
          password: pin.password,
          currentPin: pin.current,
          newPin: pin.next,
          confirmPin: pin.confirm,
        }),
      "PIN updated",
      () => setPin(NO_PIN),
    );

  const permissions = Array.isArray(user?.permissions) && user.permissions.length > 0 ? user.permissions.join(", ") : "from session";
  const text = (v: unknown) => (v === null || v === undefined || v === "" ? "—" : String(v));
  const choices = accountChoices(accounts, code);

  return (
    <div className="settings-panel">
      <FlashBox flash={flash} />
      <p className="settings-note">
        OMS: {displayUrl(omsUrl(serverUrl))} · {username ?? ""} ({user?.role ?? ""})
      </p>
      <p className="settings-note">Permissions: {permissions}</p>

      <section className="settings-block">
        <h3>Live trading status</h3>
        <Cards>
          <Card title="Live mutations">
            <span className="live-badge">{liveMutationText(health?.liveMutationEnabled)}</span>
          </Card>
          <Card title="Trade session mode">{text(health?.tradeSessionMode)}</Card>
          <Card title="OMS environment">{text(health?.environment)}</Card>
        </Cards>
        <p className="settings-note">
          Hard rules: Never run Login.ps1 and OMS live socket simultaneously on account {liveExchangeAccount()}. Set{" "}
          <code>ENABLE_LIVE_EXECUTION=true</code>, <code>TRADE_SESSION_MODE=live</code>, and{" "}
          <code>NEXT_PUBLIC_ENABLE_LIVE_MUTATIONS=true</code> in OMS .env for live routing.
        </p>
      </section>

      <section className="settings-block">
        <h3>Workspace preferences</h3>
        <div className="form-row">
          <label>
            Selected account
            <select value={prefs.account} onChange={(e) => setPrefs({ ...prefs, account: e.target.value })}>
              {choices.map((c) => (
                <option key={c.value} value={c.value}>
                  {c.label}
                </option>
              ))}
            </select>
          </label>
          <label>
            Default market
            <select value={prefs.market} onChange={(e) => setPrefs({ ...prefs, market: e.target.value })}>
              <Options values={MARKETS} />
            </select>
          </label>
          <label>
            Density
            <select
              value={prefs.density}
              onChange={(e) => setPrefs({ ...prefs, density: e.target.value === "compact" ? "compact" : "comfortable" })}
            >
              <option value="comfortable">Comfortable</option>
              <option value="compact">Compact</option>
            </select>
          </label>
          <BusyButton loadingText="Saving…" onClick={savePrefs}>
            Save prefs
          </BusyButton>
        </div>
      </section>

      <section className="settings-block">
        <h3>Change password</h3>
        <div className="form-row">
          <Masked label="Current" value={password.current} onChange={(v) => setPassword({ ...password, current: v })} />
          <Masked label="New" value={password.next} onChange={(v) => setPassword({ ...password, next: v })} />
          <Masked label="Confirm" value={password.confirm} onChange={(v) => setPassword({ ...password, confirm: v })} />
          <BusyButton loadingText="Updating…" onClick={changePassword}>
            Update password
          </BusyButton>
        </div>
      </section>

      <section className="settings-block">
        <h3>Change PIN</h3>
        <div className="form-row">
          <Masked label="Password" value={pin.password} onChange={(v) => setPin({ ...pin, password: v })} />
          <Masked label="Current PIN" value={pin.current} onChange={(v) => setPin({ ...pin, current: v })} />
          <Masked label="New PIN" value={pin.next} onChange={(v) => setPin({ ...pin, next: v })} />
          <Masked label="Confirm PIN" value={pin.confirm} onChange={(v) => setPin({ ...pin, confirm: v })} />
          <BusyButton loadingText="Updating…" onClick={changePin}>
            Update PIN
          </BusyButton>
        </div>
        <p className="settings-note">Note: PIN ≠ Password. PIN is used for live order submissions via QuillMoor TCP socket.</p>
      </section>
    </div>
  );
}
