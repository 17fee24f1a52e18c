// Design-mode answers to the native commands that pass through the service facade.

import { DEMO_ACCESS_TOKEN, DEMO_RELAY_WS, clone, demoQuote, demoStocks, round } from "./demoData";

const NULL_COMMANDS = new Set([
  "oms_sse_start",
  "oms_sse_stop",
  "trading_ws_start",
  "trading_ws_stop",
  "oms_logout",
  "workspace_save",
  "workspace_clear",
  "workspace_load",
  "oms_saved_server",
  "network_prepare",
]);

export const DEMO_STOCK_ROWS = 506;

function stockRow(s: number) {
  const base = demoStocks[s % demoStocks.length]!;
  const symbol = s < demoStocks.length ? base.symbol : `SYM${String(s).padStart(3, "0")}`;
  const companyName = s < demoStocks.length ? base.companyName : `Demo Co ${symbol}`;
  const c = ((s % 17) - 8) * 0.05;
  const lastPrice = round(base.lastPrice + c, 2);
  const change = round(base.change + 0.2 * c, 2);
  const totalVolume = base.totalVolume + 37 * s;
  return {
    ...demoQuote(base.symbol),
    symbol,
    companyName,
    sector: base.sector,
    lastPrice,
    change,
    changePercent: round(base.changePercent + 0.1 * c, 2),
    totalVolume,
    // The keys a live stock-list row carries besides the quote's own.
    name: companyName,
    volume: totalVolume,
    previousClose: round(lastPrice - change, 2),
    close: lastPrice,
  };
}

function psxStocks() {
  const ticks = Array.from({ length: DEMO_STOCK_ROWS }, (_, s) => stockRow(s));
  return { ok: true, count: ticks.length, ticks, symbols: ticks.map((t) => t.symbol), error: null, source: "demo" };
}

function macRelayTest() {
  return {
    tcpOk: true,
    pwshPresent: true,
    mdgwActionOk: true,
    quoteLine: "OGDC REG bid=9840 ask=9850 (demo)",
    error: null,
    engineMdgwState: "disconnected",
    engineReadyChecked: true,
    summary: "Demo: Mac relay reachable · MBP quote · official PSX MDGW still not in engine",
    stdoutExcerpt: "MDGW connected; waiting for OGDC / REG ...",
    stderrExcerpt: "",
    relayLabel: `Mac relay ${DEMO_RELAY_WS} (not PSX MDGW)`,
  };
}

function answer(name: string): unknown {
  if (NULL_COMMANDS.has(name)) return null;
  switch (name) {
    case "oms_session":
      return { state: "unauthenticated" };
    case "oms_get_access_token":
      return DEMO_ACCESS_TOKEN;
    case "oms_health":
      return { ok: true, message: "Demo mode", liveMutationEnabled: false };
    case "engine_probe":
      return { ok: true, status: 200, body: { status: "ok" }, authError: null };
    case "mdgw_mac_relay_test":
      return macRelayTest();
    case "psx_stocks_fetch":
      return psxStocks();
    default:
      return null;
  }
}

/** The design-mode answer to a command; its arguments are not looked at. */
export function mockCommand<T = unknown>(name: string): Promise<T> {
  return Promise.resolve(clone(answer(name)) as T);
}
