// The trading desk's data: the account, then six OMS calls at once, each allowed to fail
// on its own.
import type { OmsTryResult, Services } from "../services";
import { useAccountLoad, type AccountContext } from "../panelKit";

export interface DeskData {
  session: OmsTryResult;
  outstanding: OmsTryResult;
  trades: OmsTryResult;
  activity: OmsTryResult;
  summary: OmsTryResult;
  tradeOut: OmsTryResult;
}

export function loadDesk({ code, clientCode }: AccountContext, { oms }: Services): Promise<DeskData> {
  const client = { clientCode: clientCode ?? code };
  return Promise.all([
    oms.tryRequest("GET", "/api/auth/trade-session"),
    oms.tryRequest("POST", "/api/oms/orders/outstanding", client),
    oms.tryRequest("POST", "/api/oms/orders/trades", client),
    oms.tryRequest("POST", "/api/oms/orders/activity", client),
    oms.tryRequest("POST", "/api/oms/orders/summary", { accountCode: code }),
    oms.tryRequest("POST", "/api/oms/orders/trade-out", { accountCode: code, limit: 50 }),
  ]).then(([session, outstanding, trades, activity, summary, tradeOut]) => ({
    session,
    outstanding,
    trades,
    activity,
    summary,
    tradeOut,
  }));
}

export function useTradingDesk() {
  return useAccountLoad(loadDesk);
}
