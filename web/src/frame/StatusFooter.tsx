// Engine, exchange and trading state at the bottom, and the Pakistan clock.
import { useEffect, useState } from "react";

import { useApp } from "../app/store";
import { formatPkTime } from "../format";
import { footerDotTone } from "./modeBadge";

function Item({ tone, text, title, dim }: { tone: unknown; text: string; title?: string; dim?: boolean }) {
  return (
    <span className={`qm-foot-item${dim ? " qm-dim" : ""}`} title={title}>
      <span className={`qm-dot qm-dot-${footerDotTone(tone)}`} aria-hidden="true" />
      {text}
    </span>
  );
}

function PkClock() {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const timer = window.setInterval(() => setNow(new Date()), 1000);
    return () => window.clearInterval(timer);
  }, []);
  return <span className="qm-foot-clock">PKT {formatPkTime(now)}</span>;
}

export function StatusFooter() {
  const app = useApp();
  const design = app.demoMode;
  const s = app.engineStatus;

  return (
    <footer className="qm-footer">
      <div className="qm-footer-left">
        {design ? (
          <Item tone="demo" text="Design mode" />
        ) : (
          <>
            {app.uatMode && (
              <span className="qm-foot-item">
                <span className="qm-dot qm-dot-live" aria-hidden="true" />
                UAT account-1
              </span>
            )}
            <Item tone={s?.health?.tone} text={s?.health?.text || "Engine"} title="GET /health" />
            <Item tone={s?.ready?.tone} text={s?.ready?.text || "Exchange"} title="GET /ready" />
            <Item
              tone={s?.trading?.tone ?? (app.tradable ? "live" : "warn")}
              text={s?.trading?.text || (app.tradable || app.liveEnabled ? "Trading enabled" : "Submit disabled")}
              title="GET /v1/trading-status"
            />
            {app.tradingWsStatus && (
              <span className="qm-foot-item qm-dim" title="/ws/trading">
                Blotter {app.tradingWsStatus}
              </span>
            )}
          </>
        )}
      </div>
      <PkClock />
    </footer>
  );
}
