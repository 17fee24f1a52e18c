// Engine, exchange and trading state at the bottom, and the Pakistan clock.
import { useEffect, useState } from "react";

import { useAppFields } from "../app/store";
import { formatPkTime } from "../format/clock";
import { useServices, type FooterModeItem } from "../services";
import { footerDotTone } from "../workspace/modeBadge";

function Item({ tone, text, title, dim }: { tone: unknown; text: string; title?: string; dim?: boolean }) {
  return (
    <span className={`qm-foot-item${dim ? " qm-dim" : ""}`} title={title}>
      <span className={`qm-dot qm-dot-${footerDotTone(tone)}`} aria-hidden="true" />
      {text}
    </span>
  );
}

function ModeItem({ item }: { item: FooterModeItem }) {
  return (
    <span className="qm-foot-item">
      <span className={`qm-dot qm-dot-${item.dot}`} aria-hidden="true" />
      {item.text}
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
  const app = useAppFields("engineStatus", "tradable", "liveEnabled", "tradingWsStatus");
  const mode = useServices().traits.footerItem;
  const s = app.engineStatus;

  return (
    <footer className="qm-footer">
      <div className="qm-footer-left">
        {mode?.alone ? (
          <ModeItem item={mode} />
        ) : (
          <>
            {mode && <ModeItem item={mode} />}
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
