// PMEX sign-in: a MetaTrader 5 account on the PMEX gateway. The gateway token stays in
// the native process; the password stays in its field.
import { useState, type FormEvent } from "react";

import { useAppStore, type Patch } from "../app/store";
import { errorText, useBusy } from "../format";
import { useServices, type PmexClient } from "../services";
import { present, recordOf } from "../services/values";
import { NO_STATUS, StatusLine, type Status } from "./StatusLine";
import { usePrepareNetwork } from "./usePrepareNetwork";

export const PMEX_URL_EXAMPLE = "http://192.168.1.20:8080/pmex";

/** The health line for a gateway answer body. */
export function pmexHealthStatus(body: unknown): Status {
  const b = recordOf(body);
  const status = String(b.status ?? "").toLowerCase();
  if (status === "ok" || status === "healthy" || b.success === true) return { tone: "ok", text: "PMEX Gateway Reachable" };
  return { tone: "warn", text: JSON.stringify(body ?? null) };
}

export async function pmexSignIn(
  input: { account: string; password: string; server: string; gateway: string },
  patch: Patch,
  pmex: PmexClient,
) {
  const accountText = input.account.trim();
  if (!accountText) throw new Error("Please enter your PMEX account number.");
  if (!input.password) throw new Error("Please enter your PMEX password.");
  pmex.setApiUrl(input.gateway);
  const body = recordOf(
    await pmex.login({ account: Number(accountText), password: input.password, server: input.server.trim() || "PMEX-Demo" }),
  );
  if (body.success !== true && body.authenticated !== true) {
    throw new Error(typeof body.message === "string" && body.message ? body.message : "PMEX authentication failed");
  }
  const account = present(body.account) ? String(body.account) : accountText;
  patch({
    pmexAuthenticated: true,
    pmexUser: {
      username: `PMEX-${account}`,
      displayName: `PMEX Account ${account}`,
      accountCodes: [`PMEX-${account}`],
      role: "PMEX Trader",
    },
  });
}

export function PmexLogin() {
  const { patch } = useAppStore();
  const { pmex } = useServices();
  const [account, setAccount] = useState("");
  const [password, setPassword] = useState("");
  const [server, setServer] = useState("PMEX-Demo");
  const [gateway, setGateway] = useState(() => pmex.apiUrl());
  const [advanced, setAdvanced] = useState(false);
  const [health, setHealth] = useState<Status>(NO_STATUS);
  const [error, setError] = useState("");
  const [healthBusy, runHealth] = useBusy();
  const [signInBusy, runSignIn] = useBusy();
  usePrepareNetwork();

  const testHealth = () =>
    runHealth(async () => {
      setHealth({ tone: "", text: "Checking PMEX API…" });
      try {
        pmex.setApiUrl(gateway);
        setHealth(pmexHealthStatus(await pmex.health()));
      } catch (e) {
        setHealth({ tone: "bad", text: errorText(e) });
      }
    });

  const submit = (e: FormEvent) => {
    e.preventDefault();
    setError("");
    void runSignIn(async () => {
      try {
        await pmexSignIn({ account, password, server, gateway }, patch, pmex);
      } catch (err) {
        setError(errorText(err));
      }
    });
  };

  return (
    <div id="pmex-login-screen" className="qm-login-screen">
      <div className="qm-login-card qm-pmex-card">
        <div className="qm-login-top">
          <span className="qm-market-pill qm-pill-pmex">● PMEX MARKET</span>
          <button type="button" className="qm-link-btn" onClick={() => patch({ selectedExchange: null })}>
            Switch Market
          </button>
        </div>
        <div className="qm-login-brand">
          <span className="qm-brand-dot qm-brand-dot-pmex" aria-hidden="true" />
          PMEX MERCANTILE TRADER
        </div>
        <div className="qm-login-sub">Pakistan Mercantile Exchange Desktop Suite</div>

        {/* The screen's own checks give the messages, not the browser's. */}
        <form className="qm-login-form" onSubmit={submit} noValidate>
          <label className="qm-field">
            <span>Account Number</span>
            <input
              id="pmex-account"
              type="number"
              required
              value={account}
              placeholder="e.g. 251000000"
              onChange={(e) => setAccount(e.target.value)}
            />
          </label>
          <label className="qm-field">
            <span>Password</span>
            <input
              id="pmex-password"
              type="password"
              required
              value={password}
              placeholder="Enter MT5 Demo Password"
              autoComplete="current-password"
              onChange={(e) => setPassword(e.target.value)}
            />
          </label>

          <button type="button" className="qm-text-btn" onClick={() => setAdvanced((v) => !v)} aria-expanded={advanced}>
            {advanced ? "▲ Hide Connection Details" : "▼ Advanced Settings (Server & API)"}
          </button>
          {advanced && (
            <div className="qm-advanced">
              <label className="qm-field">
                <span>Server</span>
                <input type="text" value={server} placeholder="PMEX-Demo" onChange={(e) => setServer(e.target.value)} />
              </label>
              <label className="qm-field">
                <span>Public API URL</span>
                <input type="url" value={gateway} placeholder={PMEX_URL_EXAMPLE} onChange={(e) => setGateway(e.target.value)} />
              </label>
              <button type="button" className="qm-btn" onClick={testHealth} disabled={healthBusy}>
                {healthBusy ? "Checking Health…" : "Test PMEX API Health"}
              </button>
              <StatusLine status={health} testId="pmex-health-status" />
            </div>
          )}

          {error && (
            <div className="qm-error-banner" role="alert">
              {error}
            </div>
          )}
          <button type="submit" className="qm-btn qm-btn-primary qm-btn-pmex" disabled={signInBusy}>
            {signInBusy ? "Connecting to PMEX…" : "Sign In to PMEX"}
          </button>
        </form>
        <p className="qm-login-hint">
          Only PMEX demo accounts are supported. Your MetaTrader 5 password passes through the desktop application's native process to the
          gateway and is never stored.
        </p>
      </div>
    </div>
  );
}
