// Shows the OMS session's access token (masked until asked) and what the sign-in
// announced. It changes nothing.
import { useEffect, useRef, useState } from "react";

import { useAppFields } from "../app/store";
import { formatEpochSeconds } from "../format";
import { useServices } from "../services";
import { maskToken } from "./mask";

const COPIED_MS = 2000;

function joined(list: unknown): string {
  return Array.isArray(list) && list.length > 0 ? list.join(", ") : "";
}

async function copyText(text: string): Promise<void> {
  if (navigator.clipboard?.writeText) {
    await navigator.clipboard.writeText(text);
    return;
  }
  // Older web views: a hidden text area and the copy command.
  const area = document.createElement("textarea");
  area.value = text;
  area.setAttribute("readonly", "");
  area.style.position = "fixed";
  area.style.opacity = "0";
  document.body.appendChild(area);
  area.select();
  try {
    if (!document.execCommand("copy")) throw new Error("Copy failed");
  } finally {
    area.remove();
  }
}

export function AccessTokenDialog({ onClose }: { onClose: () => void }) {
  const { user, sessionId, subject, engineExpiry } = useAppFields("user", "sessionId", "subject", "engineExpiry");
  const { invoke, traits } = useServices();
  const [token, setToken] = useState("");
  const [loading, setLoading] = useState(true);
  const [copied, setCopied] = useState(false);
  const [revealed, setRevealed] = useState(false);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  useEffect(() => {
    let alive = true;
    invoke("oms_get_access_token")
      .then(
        (value) => (typeof value === "string" ? value : ""),
        () => "",
      )
      .then((value) => {
        if (!alive) return;
        setToken(value);
        setLoading(false);
      });
    return () => {
      alive = false;
    };
  }, [invoke]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") closeRef.current();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [invoke]);

  useEffect(() => {
    if (!copied) return;
    const timer = window.setTimeout(() => setCopied(false), COPIED_MS);
    return () => window.clearTimeout(timer);
  }, [copied]);

  const copy = () => {
    if (!token) return;
    copyText(token).then(
      () => setCopied(true),
      () => undefined,
    );
  };

  const rows: [string, string, boolean][] = [
    ["Username", user?.username || user?.displayName || "—", false],
    ["Subject (Sub)", subject || (user?.id ? String(user.id) : "") || "—", true],
    ["Session ID", sessionId || "—", true],
    ["Token Expiry", engineExpiry !== null && engineExpiry !== undefined ? formatEpochSeconds(engineExpiry) : "—", false],
    ["Authorized Accounts", joined(user?.accountCodes) || "—", false],
    ["Granted Permissions", joined(user?.permissions) || "view", false],
  ];

  return (
    <div className="qm-modal-backdrop" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div className="qm-modal" role="dialog" aria-modal="true" aria-labelledby="qm-token-title">
        <div className="qm-modal-head">
          <span className="qm-modal-icon" aria-hidden="true">
            <svg viewBox="0 0 24 24" width="20" height="20" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round">
              <rect x="5" y="11" width="14" height="10" rx="2" />
              <path d="M8 11V7a4 4 0 0 1 8 0v4" />
            </svg>
          </span>
          <div>
            <h2 id="qm-token-title" className="qm-modal-title">
              Access Token
            </h2>
            <div className="qm-modal-sub">NestJS session bearer token &amp; authentication status</div>
          </div>
          <button type="button" className="qm-modal-x" aria-label="Close modal" onClick={onClose}>
            ✕
          </button>
        </div>

        {traits.tokenBanner && <div className="qm-modal-banner">{traits.tokenBanner}</div>}

        <section className="qm-modal-section">
          <div className="qm-modal-section-head">
            <h3>JWT Bearer Token</h3>
            <div className="qm-modal-actions">
              <button type="button" className="qm-btn qm-btn-small" onClick={() => setRevealed((v) => !v)}>
                {revealed ? "Mask Token" : "Show Token"}
              </button>
              <button type="button" className="qm-btn qm-btn-small" onClick={copy} disabled={loading || !token}>
                {copied ? "✓ Copied!" : "Copy Token"}
              </button>
            </div>
          </div>
          <div className="qm-token-box" data-testid="token-box">
            {loading
              ? "Retrieving Access Token…"
              : token
                ? revealed
                  ? token
                  : maskToken(token)
                : "No active NestJS Access Token stored. Sign in via NestJS login."}
          </div>
        </section>

        <section className="qm-modal-section">
          <h3>Session Bootstrap Info</h3>
          <dl className="qm-info-list">
            {rows.map(([label, value, mono]) => (
              <div key={label} className="qm-info-row">
                <dt>{label}</dt>
                <dd className={mono ? "qm-mono" : undefined}>{value}</dd>
              </div>
            ))}
          </dl>
        </section>

        <div className="qm-modal-foot">
          <button type="button" className="qm-btn" onClick={onClose}>
            Close
          </button>
        </div>
      </div>
    </div>
  );
}
