// The trade session: its state at a glance and the three session buttons.
import { count } from "../accountsCommon";
import { BusyButton } from "../orders/BusyButton";
import { Card, Cards } from "../panelKit";
import { liveExchangeAccount } from "./liveAccount";
import type { TradeSessionView } from "./model";

function SessionPill({ session }: { session: TradeSessionView }) {
  if (session.welcomed) return <span className="pill pill-ok">{session.state}</span>;
  if (session.tradeAuthorized) return <span className="pill">{session.state}</span>;
  return <span className="pill pill-err">disconnected</span>;
}

function sessionBadge(session: TradeSessionView): string {
  if (session.live) return "🔴 LIVE — Exchange routed";
  return session.tradeAuthorized ? "⚪ Session active — simulation (flags off)" : "⚪ No live session";
}

export function DeskCards({ session, orders, fills }: { session: TradeSessionView; orders: number; fills: number }) {
  return (
    <Cards>
      <Card title="Trade session">
        <SessionPill session={session} /> <span className="trading-badge">{sessionBadge(session)}</span>
      </Card>
      <Card title="Outstanding orders">{count(orders)}</Card>
      <Card title="Fills today">{count(fills)}</Card>
      <Card title="Routing">{session.live ? "🔴 Live" : "⚪ Sim"}</Card>
    </Cards>
  );
}

export interface SessionBlockProps {
  session: TradeSessionView;
  /** The failed trade-session load's text, PINs hidden; null when it loaded. */
  error: string | null;
  onEstablish: () => Promise<void>;
  onHeartbeat: () => Promise<void>;
  onDisconnect: () => Promise<void>;
}

export function SessionBlock({ session, error, onEstablish, onHeartbeat, onDisconnect }: SessionBlockProps) {
  return (
    <section className="trading-block">
      <h3>Trade session</h3>
      <p className="trading-note">
        {session.live
          ? `⚠ LIVE mode active — orders go to QuillMoor exchange. One session per user (${liveExchangeAccount()}).`
          : "OMS live exchange routing is disabled or session not welcomed. Establishing this session authorizes live order submission if env flags are set."}
      </p>
      <div className="form-row">
        <BusyButton loadingText="Connecting…" disabled={!(session.enabled && !session.tradeAuthorized)} onClick={onEstablish}>
          Establish session
        </BusyButton>
        <BusyButton loadingText="Checking…" disabled={!session.tradeAuthorized} onClick={onHeartbeat}>
          Heartbeat
        </BusyButton>
        <BusyButton loadingText="Disconnecting…" disabled={!session.tradeAuthorized} onClick={onDisconnect}>
          Disconnect
        </BusyButton>
      </div>
      {error !== null && <p className="error">{error}</p>}
      {session.sessionId !== null && (
        <p className="trading-note">
          Session ID: <code>{session.sessionId}</code>
        </p>
      )}
    </section>
  );
}
