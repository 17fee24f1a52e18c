import { act, cleanup, render } from "@testing-library/react";
import type { IDockviewPanelProps } from "dockview-react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";

import { createAppStore } from "../app/store";
import { Providers } from "../test/services";
import { demoUser } from "../services";
import { PANEL_CATALOG } from "../workspace/catalog";
import { panelComponents } from "./registry";

// What each registered view draws as its own root; the rest still show the empty body.
const BUILT: [component: string, root: string][] = [
  ["marketWatch", ".market-watch"],
  ["portfolioWatch", ".market-watch"],
  ["sectorWatch", ".market-watch"],
  ["indexWatch", ".market-watch"],
  ["futureWatch", ".market-watch"],
  ["tradeLog", '[data-component="tradeLog"]'],
  ["outstandingLog", '[data-component="outstandingLog"]'],
  ["activityLog", '[data-component="activityLog"]'],
  ["marketDepthOrder", ".depth-board--order"],
  ["marketDepthPrice", ".depth-board--price"],
  ["messageWindow", ".message-window"],
  ["scripBrowse", ".scrip-browse"],
  ["detailedQuote", ".detailed-quote"],
  ["top30Movers", ".top-movers"],
  ["sectorPerformance", ".sector-performance"],
  ["markets", ".terminal-panel-legacy"],
  ["trading", ".trading-panel"],
  ["reports", ".reports-panel"],
  ["screener", ".screener-panel"],
  ["messages", ".messages-panel"],
  ["settings", ".settings-panel"],
  ["dashboard", ".dashboard-panel"],
  ["accounts", ".accounts-panel"],
  ["exposureWatch", ".exposure-watch"],
  ["cashWithdrawalRequest", ".cash-withdrawal-request"],
  ["dailyTradeReport", '[data-component="dailyTradeReport"]'],
  ["accountStatement", '[data-component="accountStatement"]'],
  ["orderHistory", '[data-component="orderHistory"]'],
  ["cashWithdrawalStatement", '[data-component="cashWithdrawalStatement"]'],
  // In a PSX session it says it needs a PMEX sign-in and calls nothing.
  ["pmex", ".pmex-needs-sign-in"],
];
const built = new Set(BUILT.map(([c]) => c));

function mount(component: string) {
  const View = panelComponents[component]!;
  const store = createAppStore({ selectedExchange: "PSX", demoMode: true, user: demoUser });
  // The docking view hands every panel its own props; the views must ignore them.
  const dockProps = { api: {}, containerApi: {}, params: {}, fetcher: "not a function" } as unknown as IDockviewPanelProps;
  return render(
    <Providers store={store}>
      <View {...dockProps} />
    </Providers>,
  );
}

// Views outside the default layout load on demand: have their modules ready, so a mount
// only waits for the view to resolve.
beforeAll(async () => {
  await Promise.all(
    [
      "../quotes",
      "../board",
      "../trading",
      "../reports",
      "../screener",
      "../messages",
      "../settings",
      "../dashboard",
      "../accounts",
      "../exposure",
      "../statements",
    ].map((m) => import(/* @vite-ignore */ m)),
  );
});

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("the component registry", () => {
  it.each(BUILT)("%s renders its own view, untouched by the docking props", async (component, root) => {
    const { container } = mount(component);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(500);
    });
    expect(container.querySelector(root), component).not.toBeNull();
    expect(container.querySelector(".workspace-panel-body")).toBeNull();
    expect(container.querySelector(".terminal-panel-error")?.textContent ?? null).toBeNull();
  });

  it("shows an empty body for the panels whose views are still to come", () => {
    const rest = PANEL_CATALOG.map((p) => p.component).filter((c) => !built.has(c));
    expect(rest).toHaveLength(0);
    for (const component of rest) {
      const { container, unmount } = mount(component);
      expect(container.querySelector(`.workspace-panel-body[data-component="${component}"]`), component).not.toBeNull();
      unmount();
    }
  });
});
