// How each mode shows itself in the frame, the access-token dialog and the order
// windows: the services of the mode decide, the views only show it.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { createAppStore, type AppState } from "../app/store";
import { FloatOrderHost, useOrderActions, useOrderTicket } from "../orders";
import type { ServiceMode } from "../services";
import { installFakeIpc, removeFakeIpc, settle } from "../test/fakeIpc";
import { Providers, testServices } from "../test/services";
import { AccessTokenDialog } from "../token/AccessTokenDialog";
import { AppToolbar } from "./AppToolbar";
import { StatusFooter } from "./StatusFooter";

beforeEach(() => {
  const ipc = installFakeIpc();
  ipc.on("oms_get_access_token", () => null);
});
afterEach(() => {
  cleanup();
  removeFakeIpc();
  localStorage.clear();
});

function Openers() {
  const { openOrderForSide } = useOrderTicket();
  const { openCancelOrder } = useOrderActions();
  return (
    <>
      <button onClick={() => void openOrderForSide("buy")}>open buy</button>
      <button onClick={() => void openCancelOrder()}>open cancel</button>
    </>
  );
}

async function mount(mode: ServiceMode, state: Partial<AppState> = {}) {
  const store = createAppStore({
    selectedExchange: "PSX",
    user: { username: "1840", accountCodes: ["1840"] },
    watchSelection: { symbol: "OGDC", market: "REG", buy: "88.30", sell: "88.35", last: "88.32" },
    ...state,
  });
  render(
    <Providers store={store} services={testServices(mode)}>
      <AppToolbar
        panels={[]}
        openPanels={[]}
        closedPanelIds={[]}
        onOpenPanel={() => {}}
        onResetLayout={() => {}}
        onOpenAccessToken={() => {}}
      />
      <StatusFooter />
      <AccessTokenDialog onClose={() => {}} />
      <Openers />
      <FloatOrderHost />
    </Providers>,
  );
  await act(() => settle());
  const open = async (name: string) => {
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name }));
      await settle();
    });
    const meta = [...document.querySelectorAll(".order-window .order-window-meta span")].map((s) => [s.textContent, s.className]);
    const pin = document.querySelector<HTMLInputElement>('.order-window input[type="password"]');
    const shown = { meta, pin: pin ? pin.placeholder : null, notice: document.querySelector(".order-notice")?.textContent ?? null };
    fireEvent.click(document.querySelector(".order-window-close")!);
    return shown;
  };
  return {
    badge: document.querySelector(".qm-mode-badge")!.textContent,
    footer: [...document.querySelectorAll(".qm-footer-left > .qm-foot-item")].map((i) => i.textContent),
    token: document.querySelector(".qm-modal-banner")?.textContent ?? null,
    ticket: await open("open buy"),
    cancel: await open("open cancel").then(({ meta, pin }) => ({ routing: meta[1]?.[0], pin })),
  };
}

const NOT_READY = "Submit disabled — waiting for trading-status tradable";

describe("what each mode shows", () => {
  it.each([
    [
      "oms",
      {},
      {
        badge: "Connected",
        footer: ["Engine", "Exchange", "Submit disabled"],
        token: null,
        ticket: {
          meta: [
            ["Market: REG", ""],
            [NOT_READY, "order-warn"],
          ],
          pin: "Confirm action",
          notice: NOT_READY,
        },
        cancel: { routing: "Simulation", pin: "Required for live orders" },
      },
    ],
    [
      "oms",
      { tradable: true, liveEnabled: true },
      {
        badge: "Trading enabled",
        footer: ["Engine", "Exchange", "Trading enabled"],
        token: null,
        ticket: {
          meta: [
            ["Market: REG", ""],
            ["Engine routing", "order-live"],
          ],
          pin: "Confirm action",
          notice: null,
        },
        cancel: { routing: "Live routing enabled", pin: "Required for live orders" },
      },
    ],
    [
      "design",
      { tradable: true, liveEnabled: true },
      {
        badge: "Design mode",
        footer: ["Design mode"],
        token: "Design mode active — showing mock NestJS access token.",
        ticket: {
          meta: [
            ["Market: REG", ""],
            ["Design mode", "order-design"],
          ],
          pin: null,
          notice: null,
        },
        cancel: { routing: "Design mode", pin: "Optional in design mode" },
      },
    ],
    [
      "uat",
      {},
      {
        badge: "UAT trading",
        footer: ["UAT account-1", "Engine", "Exchange", "Submit disabled"],
        token: "UAT Direct Mode — NestJS skipped for engine direct connection.",
        ticket: {
          meta: [
            ["Market: REG", ""],
            ["UAT · account account-1", ""],
          ],
          pin: null,
          notice: null,
        },
        cancel: { routing: "Simulation", pin: "Required for live orders" },
      },
    ],
  ] as const)("%s with %j", async (mode, state, expected) => {
    const shown = await mount(mode, state);
    expect({ ...shown, ticket: { ...shown.ticket, meta: shown.ticket.meta.map(([t, c]) => [t, c ?? ""]) } }).toEqual(expected);
  });
});
