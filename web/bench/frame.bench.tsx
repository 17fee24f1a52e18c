// Renders of the workspace frame's toolbars and footer while Market Watch's selected symbol
// trades for 4 s (100 feed messages a second). None of them shows a price. Prints one line
// per view.
import { act, render } from "@testing-library/react";
import { expect, it, vi } from "vitest";

import { createAppStore } from "../src/app/store";
import { FEED_FLUSH_MS } from "../src/market";
import { fakeSockets } from "../src/market/fakeSocket";
import { installFakeIpc, removeFakeIpc } from "../src/test/fakeIpc";
import { Providers } from "../src/test/services";
import { MarketWatch } from "../src/watch/MarketWatch";
import { WorkspaceFrame } from "../src/frame/WorkspaceFrame";

const SECONDS = 4;
const PER_SECOND = 100;

const seen = vi.hoisted(() => ({ renders: new Map<string, number>(), dockArea: null as (() => React.ReactNode) | null }));

function counted<P extends object>(id: string, real: (props: P) => React.ReactNode) {
  return (props: P) => {
    seen.renders.set(id, (seen.renders.get(id) ?? 0) + 1);
    return real(props);
  };
}

vi.mock("../src/frame/AppToolbar", async (importOriginal) => {
  const real = await importOriginal<typeof import("../src/frame/AppToolbar")>();
  return { ...real, AppToolbar: counted("toolbar", real.AppToolbar) };
});
vi.mock("../src/frame/StatusFooter", async (importOriginal) => {
  const real = await importOriginal<typeof import("../src/frame/StatusFooter")>();
  return { ...real, StatusFooter: counted("footer", real.StatusFooter) };
});
vi.mock("../src/frame/MarketTickerBar", () => ({ MarketTickerBar: () => null }));
vi.mock("../src/workspace", async (importOriginal) => {
  const real = await importOriginal<typeof import("../src/workspace")>();
  return {
    ...real,
    TradingToolbar: counted("trading toolbar", real.TradingToolbar),
    DockingWorkspace: () => seen.dockArea?.() ?? null,
  };
});

it(`renders per view during ${SECONDS} s of feed trades of the selected symbol`, () => {
  vi.useFakeTimers();
  installFakeIpc();
  const socks = fakeSockets();
  seen.dockArea = () => <MarketWatch socketFactory={socks.factory} />;
  // No signed-in user: the engine poller and the trading stream stand still.
  const store = createAppStore({ selectedExchange: "PSX", serverUrl: "http://127.0.0.1:9" });
  render(
    <Providers store={store}>
      <WorkspaceFrame />
    </Providers>,
  );
  const send = (m: unknown) => act(() => socks.last().send(m));
  act(() => socks.last().open());
  send({ type: "quote", symbol: "OGDC", bid_ticks: 883000, ask_ticks: 883500, bid_qty: 100, ask_qty: 200 });
  act(() => void vi.advanceTimersByTime(FEED_FLUSH_MS));
  const before = new Map(seen.renders);
  const step = 1000 / PER_SECOND;
  for (let i = 1; i <= SECONDS * PER_SECOND; i++) {
    send({ type: "trade", symbol: "OGDC", price_ticks: 883000 + (i % 50) * 100, qty: 10 });
    act(() => void vi.advanceTimersByTime(step));
  }
  vi.useRealTimers();
  removeFakeIpc();
  for (const id of ["toolbar", "trading toolbar", "footer"]) {
    console.log(
      `renders during ${SECONDS} s of trades of the selected symbol: ${id} ${(seen.renders.get(id) ?? 0) - (before.get(id) ?? 0)}`,
    );
  }
  expect(store.stateRef.current.watchSelection?.symbol).toBe("OGDC");
});
