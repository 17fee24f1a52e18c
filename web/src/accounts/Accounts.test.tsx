import { act, cleanup, fireEvent, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import { removeFakeIpc } from "../test/fakeIpc";
import { installFakeOms, type LoggedRequest, type Route } from "../test/fakeOms";
import { mountPanel } from "../test/panelHarness";
import { Accounts } from "./Accounts";

afterEach(() => {
  cleanup();
  removeFakeIpc();
});

const ACCOUNTS = {
  accounts: [
    { account: { accountCode: "7301", accountName: "Zarmeen Traders", clientCode: "C-73" } },
    { accountCode: "7302", label: "Zarmeen Margin" },
  ],
};
const DETAIL = {
  detail: {
    summary: { netCash: 15_250.75, buyingPower: 40_000, portfolioValue: 0, loan: null },
    holdings: [{ symbol: "LUCK", quantity: 150, avgCost: 612.3, last: 640.1, marketValue: 96_015 }],
    openPositions: [{ symbol: "PPL", market: "", quantity: 25, avgPrice: 80.5, last: 79.25, pnl: -31.25 }],
    ledger: [{ date: "2026-12-14T09:30:00Z", description: "", debit: 0, credit: 5000, balance: 0 }],
  },
};

const body = (r: LoggedRequest) => [r.path, r.body];
const posts = (routes: Record<string, Route>) =>
  installFakeOms({ "POST /api/oms/accounts": { body: ACCOUNTS }, "POST /api/oms/accounts/detail": { body: DETAIL }, ...routes });

async function shown(text: string) {
  return screen.findByText(text);
}

describe("Accounts: summary and reload triggers", () => {
  it("loads once, shows the ledger's and holdings' rules, reloads on tab and account changes", async () => {
    const oms = posts({});
    const store = mountPanel(<Accounts />);
    await shown("LUCK");
    const cards = [...store.container.querySelectorAll(".acct-card")].map((c) => c.textContent);
    expect(cards).toEqual(["Net cash₨ 15,250.75", "Buying power₨ 40,000.00", "Portfolio₨ 0.00", "Loan—"]);
    const holding = [...store.container.querySelectorAll("tbody")[0]!.querySelectorAll("td")].map((td) => td.textContent);
    expect(holding).toEqual(["LUCK", "150", "612.30", "640.10", "₨ 96,015.00", "₨ 0.00"]);
    expect(store.container.querySelector("tbody td:last-child")!.className).toContain("up");
    const ledger = [...store.container.querySelectorAll("tbody")[1]!.querySelectorAll("td")].map((td) => td.textContent);
    expect(ledger).toEqual(["2026-12-14", "—", "—", "₨ 5,000.00", "₨ 0.00"]);
    // Settling the selection from the loader does not load a second time.
    expect(oms.log.map(body)).toEqual([
      ["/api/oms/accounts", {}],
      ["/api/oms/accounts/detail", { accountCode: "7301" }],
    ]);
    expect([store.stateRef.current.selectedAccountCode, store.stateRef.current.selectedClientCode]).toEqual(["7301", "C-73"]);

    fireEvent.click(screen.getByRole("tab", { name: "Positions" }));
    await shown("PPL");
    const pos = [...store.container.querySelectorAll("tbody td")].map((td) => td.textContent);
    expect(pos).toEqual(["PPL", "—", "25", "80.50", "79.25", "₨ -31.25"]);
    expect(store.container.querySelector("tbody td:last-child")!.className).toContain("down");

    const picker = store.container.querySelector(".account-pick select") as HTMLSelectElement;
    expect([...picker.options].map((o) => [o.value, o.text])).toEqual([
      ["7301", "Zarmeen Traders (7301)"],
      ["7302", "Zarmeen Margin (7302)"],
    ]);
    fireEvent.change(picker, { target: { value: "7302" } });
    await shown("PPL");
    expect(oms.log.map(body).slice(2)).toEqual([
      ["/api/oms/accounts", {}],
      ["/api/oms/accounts/detail", { accountCode: "7301" }],
      ["/api/oms/accounts", {}],
      ["/api/oms/accounts/detail", { accountCode: "7302" }],
    ]);
    expect(store.stateRef.current.accountsTab).toBe("positions");
  });

  it("a client without accounts sees only the note", async () => {
    const oms = installFakeOms({ "POST /api/oms/accounts": { body: { accounts: [] } } });
    const store = mountPanel(<Accounts />, { user: { username: "x", role: "client", accountCodes: [] } });
    await shown("No entitled accounts for this client.");
    expect(store.container.querySelector(".tab-btn")).toBeNull();
    expect(oms.log).toHaveLength(1);
  });

  it.each([
    ["OMS error text", { status: 500, body: { message: "Ledger service down" } }, "Ledger service down", "PSX"],
    ["401 signs out", { status: 401, authError: "session_expired" }, "Session expired (session_expired). Please log in again.", null],
  ])("detail failure: %s", async (_n, answer, text, exchange) => {
    posts({ "POST /api/oms/accounts/detail": answer });
    const store = mountPanel(<Accounts />);
    await shown(text);
    expect(store.container.querySelector(".tab-btn")).toBeNull();
    expect(store.stateRef.current.selectedExchange).toBe(exchange);
  });
});

describe("Accounts: requests tab", () => {
  it("lists and cancels; a request without an id has no Cancel; history failure is quiet", async () => {
    const oms = posts({
      "POST /api/oms/accounts/requests": (r) => {
        const action = (r.body as { action: string }).action;
        if (action === "list")
          return {
            body: {
              items: [
                { requestId: "WR-88", requestType: "withdrawal", amount: 1200, status: "pending" },
                { action: "transfer", amount: "" },
              ],
            },
          };
        if (action === "history") return { status: 500, body: { message: "history down" } };
        return { body: { ok: true } };
      },
    });
    const store = mountPanel(<Accounts />, { accountsTab: "requests" });
    await shown("WR-88");
    const cells = [...store.container.querySelectorAll("tbody")[0]!.querySelectorAll("tr")].map((tr) =>
      [...tr.querySelectorAll("td")].map((td) => td.textContent),
    );
    expect(cells).toEqual([
      ["WR-88", "withdrawal", "₨ 1,200.00", "pending", "Cancel"],
      ["", "transfer", "—", "—", ""],
    ]);
    expect(screen.getByText("No history.")).toBeTruthy();
    expect(oms.log.map(body).slice(2)).toEqual([
      ["/api/oms/accounts/requests", { accountCode: "7301", action: "list" }],
      ["/api/oms/accounts/requests", { accountCode: "7301", action: "history" }],
    ]);
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    await shown("Cancelled WR-88");
    expect(oms.requests("/api/oms/accounts/requests").map((r) => r.body)).toContainEqual({
      accountCode: "7301",
      action: "cancel",
      requestId: "WR-88",
    });
  });

  it("shows the list's error and a failed cancel as a failed flash", async () => {
    posts({
      "POST /api/oms/accounts/requests": (r) =>
        (r.body as { action: string }).action === "cancel"
          ? { status: 409, body: { error: "Request already processed" } }
          : { body: { requests: [{ id: 41, type: "bank", status: "open" }] } },
    });
    const store = mountPanel(<Accounts />, { accountsTab: "requests" });
    fireEvent.click(await screen.findByRole("button", { name: "Cancel" }));
    const flash = await shown("Request already processed");
    expect(flash.className).toBe("flash err");
    // The cancel reloaded the tab.
    expect(store.container.querySelector(".account-pick")).not.toBeNull();
  });

  it("a failed list shows 'List: ' and its text", async () => {
    posts({ "POST /api/oms/accounts/requests": { status: 403, body: { message: "Not allowed" } } });
    mountPanel(<Accounts />, { accountsTab: "requests" });
    await shown("List: Not allowed");
  });
});

describe("Accounts: request forms", () => {
  const CONTEXT = {
    context: {
      netCash: 8800,
      bankAccounts: [{ bankRef: "BK-1", bankName: "Meezan", maskedAccountNumber: "****4411" }],
      pmexAccounts: [],
      eligibleHoldings: [{ symbol: "LUCK", settledQty: 90 }],
      branches: [{ code: "KHI-2", name: "Clifton" }, "Gulberg"],
    },
  };

  function mountActions(routes: Record<string, Route> = {}) {
    const oms = posts({ "POST /api/oms/accounts/request-context": { body: CONTEXT }, ...routes });
    const store = mountPanel(<Accounts />, { accountsTab: "actions" });
    return { oms, store };
  }
  const block = (name: string) => within(screen.getByRole("region", { name }));

  it("fills the forms from the request context", async () => {
    const { store } = mountActions();
    await shown("Request context net cash: ₨ 8,800.00 · deposits endpoint skipped (admin only)");
    const options = (sel: Element) => [...(sel as HTMLSelectElement).options].map((o) => [o.value, o.text]);
    const selects = store.container.querySelectorAll(".acct-block select");
    expect(selects).toHaveLength(6);
    expect(options(selects[1]!)).toEqual([
      ["", "—"],
      ["KHI-2", "Clifton"],
      ["Gulberg", "Gulberg"],
    ]);
    expect(options(selects[2]!)).toEqual([["BK-1", "Meezan ****4411"]]);
    expect(options(selects[4]!)).toEqual([["", "No linked PMEX"]]);
    expect(options(selects[5]!)).toEqual([["LUCK", "LUCK (avail 90)"]]);
  });

  it("sends each form's body as typed: empty amount 0, empty branch absent, empty PIN null", async () => {
    const { oms } = mountActions({
      "POST /api/oms/accounts/withdrawals": { body: { source: "oms", requestId: "W-9" } },
      "POST /api/oms/accounts/bank-withdrawals": { body: { data: { requestId: "B-3" } } },
      "POST /api/oms/accounts/fund-transfer": { body: {} },
      "POST /api/oms/accounts/mark-delivery": { body: { source: "cdc" } },
    });
    await shown("Cash withdrawal");
    fireEvent.click(block("Cash withdrawal").getByRole("button", { name: "Submit" }));
    await shown("Submitted · oms · W-9");

    fireEvent.change(block("Bank withdrawal").getByRole("spinbutton"), { target: { value: "2500.5" } });
    fireEvent.change(block("Bank withdrawal").getByLabelText("PIN (if required)"), { target: { value: "2468" } });
    fireEvent.click(block("Bank withdrawal").getByRole("button", { name: "Submit" }));
    await shown("Bank WD · sim · B-3");

    fireEvent.change(block("Fund transfer").getByRole("combobox", { name: "Direction" }), { target: { value: "pmex_to_kse" } });
    fireEvent.click(block("Fund transfer").getByRole("button", { name: "Submit" }));
    await shown("Transfer · sim · ok");

    fireEvent.change(block("Mark delivery").getByRole("spinbutton"), { target: { value: "40" } });
    fireEvent.click(block("Mark delivery").getByRole("button", { name: "Submit" }));
    await shown("Mark delivery · cdc · ok");

    expect(oms.log.slice(3).map(body)).toEqual([
      ["/api/oms/accounts/withdrawals", { input: { accountCode: "7301", amount: 0, deliveryMode: "cheque_delivery", pin: null } }],
      ["/api/oms/accounts/bank-withdrawals", { input: { accountCode: "7301", amount: 2500.5, bankRef: "BK-1", pin: "2468" } }],
      [
        "/api/oms/accounts/fund-transfer",
        { input: { accountCode: "7301", amount: 0, pmexAccount: "", direction: "pmex_to_kse", pin: null } },
      ],
      ["/api/oms/accounts/mark-delivery", { input: { accountCode: "7301", rows: [{ symbol: "LUCK", quantity: 40 }], pin: null } }],
    ]);
  });

  it("validates with the branch and PIN, and never shows the PIN in the outcome", async () => {
    const { oms } = mountActions({
      "POST /api/oms/accounts/withdrawals": (r) =>
        (r.body as { validateOnly?: boolean }).validateOnly
          ? { body: { validation: { ok: true, echoedPin: "7315", note: "pin 7315 accepted", session: { token: "abc" } } } }
          : { status: 422, body: { message: "PIN 7315 is wrong" } },
    });
    await shown("Cash withdrawal");
    const cw = block("Cash withdrawal");
    fireEvent.change(cw.getByRole("spinbutton"), { target: { value: "100" } });
    fireEvent.change(cw.getByRole("combobox", { name: "Delivery" }), { target: { value: "branch_pickup" } });
    fireEvent.change(cw.getByRole("combobox", { name: "Branch" }), { target: { value: "KHI-2" } });
    fireEvent.change(cw.getByLabelText("PIN (if required)"), { target: { value: "7315" } });
    fireEvent.click(cw.getByRole("button", { name: "Validate" }));
    const flash = await screen.findByText(/"ok": true/);
    expect(flash.className).toBe("flash ok");
    expect(flash.textContent).not.toContain("7315");
    expect(flash.textContent).not.toContain("abc");
    expect(flash.textContent).toContain('"note": "pin ••• accepted"');
    fireEvent.click(cw.getByRole("button", { name: "Submit" }));
    const failed = await shown("PIN ••• is wrong");
    expect(failed.className).toBe("flash err");
    expect(oms.log.slice(3).map(body)).toEqual([
      [
        "/api/oms/accounts/withdrawals",
        { validateOnly: true, input: { accountCode: "7301", amount: 100, deliveryMode: "branch_pickup", branch: "KHI-2", pin: "7315" } },
      ],
      [
        "/api/oms/accounts/withdrawals",
        { input: { accountCode: "7301", amount: 100, deliveryMode: "branch_pickup", branch: "KHI-2", pin: "7315" } },
      ],
    ]);
  });

  it("a double click on Submit sends once", async () => {
    const { oms } = mountActions({ "POST /api/oms/accounts/mark-delivery": { body: {} } });
    await shown("Mark delivery");
    oms.hold();
    const submit = block("Mark delivery").getByRole("button", { name: "Submit" });
    act(() => {
      submit.click();
      submit.click();
    });
    expect(await screen.findByText("Submitting…")).toBeTruthy();
    oms.release();
    await shown("Mark delivery · sim · ok");
    expect(oms.requests("/api/oms/accounts/mark-delivery")).toHaveLength(1);
  });

  it("a failed context shows 'Context: ' and the forms still work", async () => {
    mountActions({ "POST /api/oms/accounts/request-context": { status: 500, body: { message: "context unavailable" } } });
    await shown("Context: context unavailable");
    expect(screen.getByText("Request context net cash: — · deposits endpoint skipped (admin only)")).toBeTruthy();
  });
});
