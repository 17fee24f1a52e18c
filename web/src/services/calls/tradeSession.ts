// The exchange trade session of the signed-in user.
import type { OmsApi, OmsTryResult } from "../facade";

const TRADE_SESSION = "/api/auth/trade-session";

export type TradeSessionStep = "establish" | "heartbeat";

export function readTradeSession(oms: OmsApi): Promise<OmsTryResult> {
  return oms.tryRequest("GET", TRADE_SESSION);
}

export function stepTradeSession(oms: OmsApi, action: TradeSessionStep): Promise<unknown> {
  return oms.request("POST", TRADE_SESSION, { action });
}

export function endTradeSession(oms: OmsApi): Promise<unknown> {
  return oms.request("DELETE", TRADE_SESSION, {});
}
