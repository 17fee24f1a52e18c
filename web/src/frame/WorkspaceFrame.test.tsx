// The frame around the docking area renders again only for what it shows: the selected
// symbol trading in Market Watch moves the selection's prices, which no toolbar shows.
import { createElement, type ComponentType } from "react";
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { createAppStore, type AppStore } from "../app/store";
import { FEED_FLUSH_MS, type SocketFactory } from "../market";
import { fakeSockets } from "../market/fakeSocket";
import { installFakeIpc, removeFakeIpc } from "../test/fakeIpc";
import { Providers } from "../test/services";
import { MarketWatch } from "../watch/MarketWatch";
import { WorkspaceFrame } from "./WorkspaceFrame";

// Each wrapped view counts its renders; the docking area holds one Market Watch.
const seen = vi.hoisted(() => ({
  renders: new Map<string, number>(),
  dockArea: null as ComponentType | null,
}));

function counted<P extends object>(id: string, real: (props: P) => React.ReactNode) {
  return (props: P) => {
    seen.renders.set(id, (seen.renders.get(id) ?? 0) + 1);
    return real(props);
  };
}

vi.mock("./AppToolbar", async (importOriginal) => {
  const real = await importOriginal<typeof import("./AppToolbar")>();
  return { ...real, AppToolbar: counted("toolbar", real.AppToolbar) };
});
vi.mock("./StatusFooter", async (importOriginal) => {
  const real = await importOriginal<typeof import("./StatusFooter")>();
  return { ...real, StatusFooter: counted("footer", real.StatusFooter) };
});
vi.mock("./MarketTickerBar", () => ({ MarketTickerBar: () => null }));
vi.mock("../workspace", async (importOriginal) => {
  const real = await importOriginal<typeof import("../workspace")>();
  return {
    ...real,
    TradingToolbar: counted("trading toolbar", real.TradingToolbar),
    DockingWorkspace: () => (seen.dockArea ? createElement(seen.dockArea) : null),
  };
});

let socks: ReturnType<typeof fakeSockets>;
let store: AppStore;

const quote = (symbol: string, bid: number, ask: number) => ({
  type: "quote",
  symbol,
  bid_ticks: Math.round(bid * 10_000),
  ask_ticks: Math.round(ask * 10_000),
  bid_qty: 100,
  ask_qty: 200,
});
const trade = (symbol: string, price: number) => ({ type: "trade", symbol, price_ticks: Math.round(price * 10_000), qty: 10 });
const flush = () => act(() => void vi.advanceTimersByTime(FEED_FLUSH_MS));
const feed = (...messages: unknown[]) => act(() => messages.forEach((m) => socks.last().send(m)));
const counts = () => Object.fromEntries(["toolbar", "trading toolbar", "footer"].map((id) => [id, seen.renders.get(id) ?? 0]));

beforeEach(() => {
  vi.useFakeTimers();
  installFakeIpc();
  socks = fakeSockets();
  const factory: SocketFactory = socks.factory;
  seen.dockArea = () => <MarketWatch socketFactory={factory} />;
  seen.renders.clear();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  removeFakeIpc();
  localStorage.clear();
});

describe("the workspace frame", () => {
  it("does not render its toolbars or footer while the selected symbol trades", () => {
    // No signed-in user: the engine poller and the trading stream stand still.
    store = createAppStore({ selectedExchange: "PSX", serverUrl: "http://127.0.0.1:3001" });
    render(
      <Providers store={store}>
        <WorkspaceFrame />
      </Providers>,
    );
    act(() => socks.last().open());
    feed(quote("OGDC", 88.3, 88.35), trade("OGDC", 88.32));
    flush();
    expect(store.stateRef.current.watchSelection).toMatchObject({ symbol: "OGDC", buy: "88.30" });

    const before = counts();
    for (let i = 1; i <= 10; i++) {
      feed(quote("OGDC", 88.3 + i / 100, 88.35 + i / 100), trade("OGDC", 88.32 + i / 100));
      flush();
    }
    // The selection followed every trade; nothing around the docking area showed it.
    expect(store.stateRef.current.watchSelection).toMatchObject({ symbol: "OGDC", buy: "88.40", sell: "88.45", last: "88.42" });
    expect(counts()).toEqual(before);

    // A new symbol is shown by the trading toolbar, and by it alone.
    feed(quote("HBL", 98.4, 98.5));
    flush();
    const picked = counts();
    act(() => store.patch({ watchSelection: { symbol: "HBL", market: "REG", buy: "98.40", sell: "98.50", last: "—" } }));
    expect(counts()).toEqual({ ...picked, "trading toolbar": picked["trading toolbar"]! + 1 });
  });
});
