// Renders of the toolbar, the footer and the logs while the trading stream delivers
// 1,000 order messages in one second. Prints one line per view.
import { Profiler, type ReactNode } from "react";
import { act, render } from "@testing-library/react";
import { expect, it, vi } from "vitest";

import { createAppStore } from "../src/app/store";
import { handleTradingMessage, type TradingContext } from "../src/blotter/tradingMessages";
import { AppToolbar } from "../src/frame/AppToolbar";
import { StatusFooter } from "../src/frame/StatusFooter";
import { OutstandingLog, TradeLog } from "../src/logs";
import { Providers, testServices } from "../src/test/services";

const MESSAGES = 1_000;

it("renders per view during a 1,000 messages/s trading stream", async () => {
  vi.useFakeTimers();
  const store = createAppStore({
    selectedExchange: "PSX",
    user: { username: "1840", accountCodes: ["1840"] },
    serverUrl: "http://127.0.0.1:9",
  });
  const counts = new Map<string, number>();
  const counted = (id: string, node: ReactNode) => (
    <Profiler id={id} onRender={() => counts.set(id, (counts.get(id) ?? 0) + 1)}>
      {node}
    </Profiler>
  );
  // No bridge: the views' own calls fail quietly and the stream is fed by hand.
  render(
    <Providers store={store} services={testServices("oms")}>
      {counted(
        "toolbar",
        <AppToolbar
          panels={[]}
          openPanels={[]}
          closedPanelIds={[]}
          onOpenPanel={() => {}}
          onResetLayout={() => {}}
          onOpenAccessToken={() => {}}
        />,
      )}
      {counted("footer", <StatusFooter />)}
      {counted("trade log", <TradeLog />)}
      {counted("outstanding log", <OutstandingLog />)}
    </Providers>,
  );
  await act(() => vi.advanceTimersByTimeAsync(10));
  const before = new Map(counts);
  const ctx: TradingContext = {
    stateRef: store.stateRef,
    patch: store.patch,
    resetSession: store.resetSession,
    cursor: { current: null },
    isUat: () => false,
  };
  for (let i = 0; i < MESSAGES; i++) {
    act(() =>
      handleTradingMessage(
        { type: "order", order: { order_id: i % 50, symbol: "OGDC", side: "buy", qty: 10, price_ticks: 883200, state: "new" }, cursor: i },
        ctx,
      ),
    );
    await act(() => vi.advanceTimersByTimeAsync(1));
  }
  vi.useRealTimers();
  for (const [id, n] of counts) console.log(`renders during ${MESSAGES} trading messages in 1 s: ${id} ${n - (before.get(id) ?? 0)}`);
  expect(store.stateRef.current.tradingCursor).toBe(MESSAGES - 1);
});
