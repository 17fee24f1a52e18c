// The PSX sign-in screen: OMS server and engine tests, the OMS sign-in, UAT mode and
// design mode.
import { useState, type FormEvent } from "react";

import { useAppFields, useAppStore } from "../app/store";
import { errorText, useBusy } from "../format";
import { DEFAULT_ENGINE_URL, engineHealthItem, engineReadyItem, useServices } from "../services";
import { UAT_ACCOUNT_ID, UAT_CLIENT_CODE, UAT_TRADER_ID } from "../uat";
import { ENGINE_URL_EXAMPLE, SERVER_URL_EXAMPLE, enterDesignMode, signIn, startUat } from "./omsSignIn";
import { NO_STATUS, StatusLine, type Status } from "./StatusLine";
import { usePrepareNetwork } from "./usePrepareNetwork";

export function OmsLogin() {
  const app = useAppFields("selectedExchange", "serverUrl", "engineUrl");
  const services = useServices();
  const { patch } = useAppStore();
  const exchange = app.selectedExchange ?? "PSX";

  const [serverField, setServerField] = useState(() => app.serverUrl || "");
  const [engineField, setEngineField] = useState(() => app.engineUrl || DEFAULT_ENGINE_URL);
  const [username, setUsername] = useState("");
  // The password lives in this field only: never in the store or in storage.
  const [password, setPassword] = useState("");
  const [nestStatus, setNestStatus] = useState<Status>(NO_STATUS);
  const [engineStatus, setEngineStatus] = useState<Status>(NO_STATUS);
  const [error, setError] = useState("");
  const [nestBusy, runNest] = useBusy();
  const [engineBusy, runEngine] = useBusy();
  const [signInBusy, runSignIn] = useBusy();
  const [uatBusy, runUat] = useBusy();
  usePrepareNetwork();

  const serverUrl = () => (serverField || app.serverUrl || "").trim();
  const engineUrl = () => (engineField || app.engineUrl || DEFAULT_ENGINE_URL).trim();
  const testing = nestBusy || engineBusy;

  const testNest = () =>
    runNest(async () => {
      setNestStatus({ tone: "", text: "Checking NestJS…" });
      try {
        const r = await services.invoke("oms_health", { serverUrl: serverUrl() });
        if (r?.ok === true) setNestStatus({ tone: "ok", text: r.message || "NestJS reachable" });
        else setNestStatus({ tone: "bad", text: r?.message || "NestJS unreachable" });
      } catch (e) {
        setNestStatus({ tone: "bad", text: errorText(e) });
      }
    });

  const testEngine = () =>
    runEngine(async () => {
      setEngineStatus({ tone: "", text: "Checking engine…" });
      try {
        const url = engineUrl();
        services.settings.setEngineUrl(url);
        patch({ engineUrl: url });
        const health = await services.engine.health({ engineUrl: url });
        const ready = await services.engine.ready({ engineUrl: url });
        const h = engineHealthItem(health);
        const r = engineReadyItem(ready);
        setEngineStatus({ tone: health.ok === true ? "ok" : "bad", text: `${h.text} · ${r.text}` });
      } catch (e) {
        setEngineStatus({ tone: "bad", text: errorText(e) });
      }
    });

  const submit = (e: FormEvent) => {
    e.preventDefault();
    setError("");
    const server = serverUrl();
    if (!server) {
      setError(`Enter the NestJS server URL (e.g. ${SERVER_URL_EXAMPLE})`);
      return;
    }
    void runSignIn(async () => {
      try {
        await signIn({ serverUrl: server, engineUrl: engineUrl(), username, password }, patch, services);
      } catch (err) {
        setError(errorText(err));
      }
    });
  };

  const uat = () =>
    runUat(async () => {
      setError("");
      await startUat(engineUrl(), patch, services);
    });

  return (
    <div id="login-screen" className="qm-login-screen">
      <div className="qm-login-card">
        <div className="qm-login-top">
          <span className="qm-market-pill qm-pill-psx">● {exchange} MARKET</span>
          <button type="button" className="qm-link-btn" onClick={() => patch({ selectedExchange: null })}>
            Switch Market
          </button>
        </div>
        <div className="qm-login-brand">
          <span className="qm-brand-dot" aria-hidden="true" />
          VELMORA QUILLMOOR ({exchange})
        </div>
        <div className="qm-login-sub">Client Desktop</div>

        <form id="login-form" className="qm-login-form" onSubmit={submit}>
          <label className="qm-field">
            <span>NestJS login URL</span>
            <input type="url" value={serverField} placeholder={SERVER_URL_EXAMPLE} onChange={(e) => setServerField(e.target.value)} />
          </label>
          <button type="button" className="qm-btn" onClick={testNest} disabled={testing}>
            {nestBusy ? "Checking NestJS…" : "Test NestJS"}
          </button>
          <StatusLine status={nestStatus} testId="nest-status" />

          <label className="qm-field">
            <span>Runtime engine URL</span>
            <input
              type="url"
              required
              value={engineField}
              placeholder={ENGINE_URL_EXAMPLE}
              onChange={(e) => setEngineField(e.target.value)}
            />
          </label>
          <button type="button" className="qm-btn" onClick={testEngine} disabled={testing}>
            {engineBusy ? "Checking engine…" : "Test engine"}
          </button>
          <StatusLine status={engineStatus} testId="engine-status" />

          <label className="qm-field">
            <span>Username</span>
            <input
              type="text"
              value={username}
              placeholder="e.g. 1840"
              autoComplete="username"
              onChange={(e) => setUsername(e.target.value)}
            />
          </label>
          <label className="qm-field">
            <span>Password</span>
            <input
              type="password"
              value={password}
              placeholder="Full password"
              autoComplete="current-password"
              onChange={(e) => setPassword(e.target.value)}
            />
          </label>

          <button type="submit" className="qm-btn qm-btn-primary" disabled={signInBusy}>
            {signInBusy ? "Signing in…" : "Log in"}
          </button>
          {error && (
            <div className="qm-login-error" role="alert">
              {error}
            </div>
          )}
        </form>

        <p className="qm-login-hint">
          Nest login optional for now. UAT posts <code>account_id={UAT_ACCOUNT_ID}</code> to the engine (load_test allowlist). TGW
          client/trader <code>{`${UAT_CLIENT_CODE}/${UAT_TRADER_ID}`}</code> is mapped on the VPS, not in the JSON body.
        </p>
        <button type="button" className="qm-btn" onClick={uat} disabled={uatBusy}>
          {uatBusy ? "Starting UAT…" : `UAT trade — ${UAT_ACCOUNT_ID} (no Nest)`}
        </button>
        <button type="button" className="qm-btn qm-btn-ghost" onClick={() => enterDesignMode(patch)}>
          Skip login — design mode
        </button>
      </div>
    </div>
  );
}
