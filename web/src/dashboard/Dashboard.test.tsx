import { cleanup, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import { removeFakeIpc } from "../test/fakeIpc";
import { installFakeOms } from "../test/fakeOms";
import { mountPanel } from "../test/panelHarness";
import { Dashboard } from "./Dashboard";
import { dashboardView } from "./model";

afterEach(() => {
  cleanup();
  removeFakeIpc();
});

const ANSWER = {
  source: "oms-live-7",
  dashboard: {
    selectedAccount: { accountName: "Zarmeen Traders", accountCode: "7301" },
    accountSummary: { portfolioValue: 2_456_789.5, buyingPower: 98_765.4, exposurePercent: 37.46 },
    market: { session: { marketCode: "FUT" }, symbolCount: 412 },
    gateway: { trade: "connected" },
    trading: { pendingCount: 3, outstandingCount: 0, filledCount: 11, rejectedCount: 2 },
  },
};

describe("Dashboard", () => {
  it("posts {} once and shows the answer's figures; settles the selected account", async () => {
    const oms = installFakeOms({ "POST /api/oms/dashboard": { body: ANSWER } });
    const store = mountPanel(<Dashboard />);
    expect(screen.getByText("Loading…")).toBeTruthy();
    expect(await screen.findByText("₨ 2,456,789.50")).toBeTruthy();
    const text = store.container.textContent ?? "";
    for (const shown of [
      "Account: Zarmeen Traders · source: oms-live-7",
      "₨ 98,765.40",
      "● 37% exposure",
      "FUT412 symbols active",
      "Connected3 active orders",
      "Outstanding0 orders",
      "Filled / executed11 today",
      "Rejected2 today",
      "37.5%Buying power exposure₨ 98,765.40 available",
    ]) {
      expect(text).toContain(shown);
    }
    expect(oms.log.map((r) => [r.method, r.path, r.body])).toEqual([["POST", "/api/oms/dashboard", {}]]);
    expect(store.stateRef.current.selectedAccountCode).toBe("7301");
  });

  it("keeps an account already selected and does not reload when it changes", async () => {
    const oms = installFakeOms({ "POST /api/oms/dashboard": { body: ANSWER } });
    const store = mountPanel(<Dashboard />, { selectedAccountCode: "9902" });
    await screen.findByText("₨ 2,456,789.50");
    expect(store.stateRef.current.selectedAccountCode).toBe("9902");
    store.patch({ selectedAccountCode: "5555" });
    await new Promise((r) => setTimeout(r, 20));
    expect(oms.log).toHaveLength(1);
  });

  it.each([
    [
      "an OMS error shows its text",
      { status: 503, body: { error: { message: "Dashboard service is warming up" } } },
      "Dashboard service is warming up",
      "PSX",
    ],
    [
      "a 401 signs out, keeping the server",
      { status: 401, authError: "unauthorized" },
      "Session expired (unauthorized). Please log in again.",
      null,
    ],
  ])("%s", async (_name, answer, text, exchange) => {
    installFakeOms({ "POST /api/oms/dashboard": answer });
    const store = mountPanel(<Dashboard />);
    expect(await screen.findByText(text)).toBeTruthy();
    expect(store.stateRef.current.selectedExchange).toBe(exchange);
    expect(store.stateRef.current.serverUrl).not.toBe("");
  });
});

describe("dashboard figures", () => {
  it("an empty answer shows every default", () => {
    expect(dashboardView({}, null)).toEqual({
      accountLabel: "—",
      source: "—",
      portfolioValue: "—",
      buyingPower: "—",
      exposureLine: null,
      session: "REG",
      symbols: "0",
      gateway: "unknown",
      pending: "0",
      outstanding: "0",
      filled: "0",
      rejected: "0",
      exposureBig: "0.0%",
      available: "— available",
    });
    expect(dashboardView({}, "4410").accountLabel).toBe("4410");
  });

  it("an exposure of 0 is a figure, and the market timing stands in for a session", () => {
    const v = dashboardView(
      { dashboard: { accountSummary: { exposurePercent: 0, buyingPower: 0 }, market: { marketTiming: "PRE-OPEN" } } },
      null,
    );
    expect([v.exposureLine, v.buyingPower, v.session]).toEqual(["0% exposure", "₨ 0.00", "PRE-OPEN"]);
  });
});
