import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { createAppStore, type AppState } from "../app/store";
import type { EngineOrderRow, ServiceMode } from "../services";
import { installFakeIpc, removeFakeIpc, settle, type FakeIpc } from "../test/fakeIpc";
import { Providers, testServices } from "../test/services";
import { OutstandingLog } from "./OutstandingLog";

let ipc: FakeIpc;
beforeEach(() => {
  ipc = installFakeIpc();
  // The engine has one order of the user's.
  ipc.on("engine_probe", () => ({
    ok: true,
    status: 200,
    body: { orders: [{ order_id: 77, symbol: "PSO", side: "sell", qty: 5, price_ticks: 4218000, state: "new" }] },
    authError: null,
  }));
});
afterEach(() => {
  cleanup();
  removeFakeIpc();
  localStorage.clear();
});

// The fields the log shows; the rest of an engine row stays unset.
const blotterRow = {
  id: "9",
  order: "9",
  symbol: "FFC",
  side: "BUY",
  qty: "10",
  price: "99.02",
  filled: "0",
  status: "Open",
} as EngineOrderRow;

async function shown(mode: ServiceMode, state: Partial<AppState> = {}) {
  const store = createAppStore({ selectedExchange: "PSX", user: { username: "u", accountCodes: ["ACC-1"] }, ...state });
  render(
    <Providers store={store} services={testServices(mode)}>
      <OutstandingLog />
    </Providers>,
  );
  await act(() => settle());
  return [...document.querySelectorAll("tbody tr")].map((tr) => [...tr.querySelectorAll("td")].map((td) => td.textContent).join(" "));
}

describe("Outstanding Log", () => {
  it("design mode shows its two fixed orders, even over a blotter, and asks the engine nothing", async () => {
    expect(await shown("design", { blotterOrders: [blotterRow] })).toEqual([
      "104882 HBL BUY 800 98.45 200 Open",
      "104881 LUCK SELL 250 314.00 0 Open",
    ]);
    expect(ipc.calls("engine_probe")).toEqual([]);
  });

  it.each([
    ["oms", {}, ["77 PSO SELL 5 421.80 0 new"]],
    ["uat", {}, ["77 PSO SELL 5 421.80 0 new"]],
    ["oms", { blotterOrders: [blotterRow] }, ["9 FFC BUY 10 99.02 0 Open"]],
  ] as const)("a %s session shows the user's own orders (%j), none of the fixed ones", async (mode, state, rows) => {
    const got = await shown(mode, state as Partial<AppState>);
    expect(got).toEqual(rows);
  });

  it("lists a fetched answer newest first, as the live blotter puts new orders in front", async () => {
    const old = { symbol: "PSO", side: "sell", qty: 5, price_ticks: 4218000, state: "new" };
    ipc.on("engine_probe", () => ({
      ok: true,
      status: 200,
      body: [
        { ...old, order_id: 77 },
        { ...old, order_id: 78, state: "filled" },
      ],
      authError: null,
    }));
    expect((await shown("oms")).map((r) => r.split(" ")[0])).toEqual(["78", "77"]);
  });
});
