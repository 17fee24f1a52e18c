// What one engine status poll makes of the three replies: the status items, the trading
// flags and the banner, or a session reset when the engine no longer knows the user.
import type { AppState, EngineStatus, SimBanner } from "../app/store";
import { engineHealthItem, engineReadyItem, tradingStatusItem, type EngineResult, type StatusItem } from "../services";
import { isRecord, present } from "../services/values";
import { UAT_ACCOUNT_ID, UAT_CLIENT_CODE, UAT_TRADER_ID } from "../uat";

export const POLL_INTERVAL_MS = 8_000;

export const BANNER_RED = "#f05d5d";
export const BANNER_AMBER = "#e8b923";

export interface PollReplies {
  health: EngineResult;
  ready: EngineResult;
  trading: EngineResult;
}

export interface PolledEngineStatus extends EngineStatus {
  health: StatusItem;
  ready: StatusItem;
  trading: StatusItem;
  raw: { health: unknown; ready: unknown; trading: unknown };
}

export type PollOutcome = { reset: true } | { reset: false; changes: Partial<AppState> & { engineStatus: PolledEngineStatus } };

/** The engine's error code of the trading-status reply; a bare 401 counts as unauthenticated. */
export function tradingReplyCode(reply: EngineResult): string | null {
  const body = isRecord(reply.body) ? reply.body : {};
  const nested = isRecord(body.error) ? body.error.code : undefined;
  const code = nested ?? body.code;
  if (present(code)) return String(code);
  return reply.status === 401 ? "unauthenticated" : null;
}

export function uatTradingItem(trading: boolean): StatusItem {
  return trading
    ? { id: "trading", text: `UAT trading (${UAT_ACCOUNT_ID} / load_test)`, tone: "live", submitDisabled: false, enablesTicket: true }
    : { id: "trading", text: "UAT — engine unreachable", tone: "bad", submitDisabled: true, enablesTicket: false };
}

export function statusBanner(uat: boolean, trading: boolean, tradingItem: StatusItem): SimBanner {
  if (uat) {
    return trading
      ? { text: `UAT — Nest skipped · engine ${UAT_ACCOUNT_ID} (TGW ${UAT_CLIENT_CODE}/${UAT_TRADER_ID} on VPS)`, color: BANNER_RED }
      : { text: "UAT — cannot reach runtime engine", color: BANNER_AMBER };
  }
  return trading
    ? { text: "Trading enabled — orders go to the runtime engine", color: BANNER_RED }
    : { text: tradingItem.text || "Submit disabled — engine not tradable", color: BANNER_AMBER };
}

export function pollOutcome(engineUrl: string, replies: PollReplies, uat: boolean): PollOutcome {
  const { health, ready, trading } = replies;
  if (!uat && (tradingReplyCode(trading) === "unauthenticated" || trading.status === 401)) return { reset: true };

  const healthItem = engineHealthItem(health);
  const readyItem = engineReadyItem(ready);
  const tradingItem = tradingStatusItem({ ok: trading.ok, body: trading.body, loggedIn: true });
  const up = health.ok;
  const tradable = trading.ok && isRecord(trading.body) && trading.body.tradable === true;
  const on = uat ? up : tradable;
  const shownTrading = uat ? uatTradingItem(on) : tradingItem;

  return {
    reset: false,
    changes: {
      engineUrl,
      engineStatus: {
        health: healthItem,
        ready: readyItem,
        trading: shownTrading,
        raw: { health: health.body, ready: ready.body, trading: trading.body },
      },
      tradable: on,
      liveEnabled: on,
      simBanner: statusBanner(uat, on, tradingItem),
    },
  };
}
