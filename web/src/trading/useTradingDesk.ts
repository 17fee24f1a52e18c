// The trading desk's data: the account, then six OMS calls at once, each allowed to fail
// on its own.
import {
  listOrderActivity,
  listOutstandingOrders,
  listTradeOut,
  listTrades,
  readOrderSummary,
  readTradeSession,
  type OmsTryResult,
  type Services,
} from "../services";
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
    readTradeSession(oms),
    listOutstandingOrders(oms, client),
    listTrades(oms, client),
    listOrderActivity(oms, client),
    readOrderSummary(oms, code),
    listTradeOut(oms, code, 50),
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
