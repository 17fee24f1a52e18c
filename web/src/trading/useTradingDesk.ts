// The trading desk's data: the account, then six OMS calls at once, each allowed to fail
// on its own.
import { omsTryRequest, type OmsTryResult } from "../services";
import { useAccountLoad, type AccountContext } from "../panelKit";

export interface DeskData {
  session: OmsTryResult;
  outstanding: OmsTryResult;
  trades: OmsTryResult;
  activity: OmsTryResult;
  summary: OmsTryResult;
  tradeOut: OmsTryResult;
}

export function loadDesk({ code, clientCode }: AccountContext): Promise<DeskData> {
  const client = { clientCode: clientCode ?? code };
  return Promise.all([
    omsTryRequest("GET", "/api/auth/trade-session"),
    omsTryRequest("POST", "/api/oms/orders/outstanding", client),
    omsTryRequest("POST", "/api/oms/orders/trades", client),
    omsTryRequest("POST", "/api/oms/orders/activity", client),
    omsTryRequest("POST", "/api/oms/orders/summary", { accountCode: code }),
    omsTryRequest("POST", "/api/oms/orders/trade-out", { accountCode: code, limit: 50 }),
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
