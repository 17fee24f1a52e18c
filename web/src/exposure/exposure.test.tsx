import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { removeFakeIpc } from "../test/fakeIpc";
import { installFakeOms, type Route } from "../test/fakeOms";
import { mountPanel } from "../test/panelHarness";
import { PANEL_DOCK_REQUEST_EVENT } from "../workspace/undocked";
import { CashWithdrawalRequest } from "./CashWithdrawalRequest";
import { ExposureWatch } from "./ExposureWatch";
import { exposureFigures, marketRows, positionRows } from "./model";

afterEach(() => {
  cleanup();
  removeFakeIpc();
  localStorage.clear();
});

const ACCOUNTS = { accounts: [{ accountCode: "6120", accountName: "Haris Capital" }, { accountCode: "6121" }] };
const SUMMARY = { netCash: 31_000, buyingPower: 52_500, portfolioValue: 120_000, exposurePercent: 12.345 };

function oms(routes: Record<string, Route> = {}) {
  return installFakeOms({
    "POST /api/oms/accounts": { body: ACCOUNTS },
    "GET /api/oms/accounts/detail": (r) => ({
      body: {
        detail: {
          summary: { ...SUMMARY, netCash: r.query.accountCode === "6121" ? 777 : SUMMARY.netCash },
          openPositions: [{ symbol: "HUBC", quantity: 300, last: 101.5, marketValue: 30_450 }],
        },
      },
    }),
    ...routes,
  });
}

const rowTexts = (root: Element) =>
  [...root.querySelectorAll("tbody tr")].map((tr) => [...tr.querySelectorAll("td")].map((td) => td.textContent));

describe("exposure figures and rows", () => {
  it("falls back to the summary, and builds the seven default market rows", () => {
    const f = exposureFigures({ summary: { netCash: 10, buyingPower: 500, portfolioValue: 70 } });
    expect(f).toMatchObject({
      netCash: 10,
      ledgerBalance: 10,
      collaterals: 70,
      afterHaircut: 70,
      liquidityTotal: 500,
      total: 500,
    });
    // Only the limits are known without the OMS's rows: usage, leverage, order amounts and
    // the other segments were not sent and read "—", not a definite 0.
    const rows = marketRows({}, { ...f, total: 900 });
    expect(rows.map((r) => [r.id, r.reg, r.fut, r.ipo, r.odl, r.rowClass ?? ""])).toEqual([
      ["Usage", "—", "—", "—", "—", ""],
      ["Floating Balance", "₨ 500.00", "₨ 500.00", "—", "—", "row-alt"],
      ["Cash & Collaterals Leverage (%)", "—", "—", "—", "—", ""],
      ["Allowed Limit", "₨ 900.00", "₨ 500.00", "—", "—", "row-alt"],
      ["Open Orders", "—", "—", "—", "—", ""],
      ["Outstanding Orders (Limits)", "—", "—", "—", "—", "row-alt"],
      ["Available Amount", "₨ 900.00", "₨ 500.00", "—", "—", ""],
    ]);
  });

  it("shows a figure the OMS did not send as missing, and a sent 0 as 0", async () => {
    oms({ "GET /api/oms/accounts/detail": { body: { detail: { summary: { netCash: 0, loan: 1250 } } } } });
    const store = mountPanel(<ExposureWatch />);
    await screen.findByText("Account 6120");
    const summary = [...store.container.querySelectorAll(".ew-summary-row")].map((r) => r.textContent);
    expect(summary).toEqual([
      "Net Cash₨ 0.00",
      "Ledger Balance₨ 0.00",
      "Sold Collaterals—",
      "Profit Loss—",
      "MTM P/L—",
      "Loan₨ 1,250.00",
      "Margin Posted—",
      "Total—",
      "Collaterals—",
      "After Haircut—",
      "Liquidity Total—",
    ]);
    expect(rowTexts(store.container).find((r) => r[0] === "Open Orders")).toEqual(["Open Orders", "—", "—", "—", "—"]);
    fireEvent.click(screen.getByRole("tab", { name: "Client Info" }));
    expect(store.container.textContent).toContain("Exposure %—");
  });

  it("uses the server's metrics and market rows as they stand, and holdings before positions", () => {
    const detail = {
      exposureMetrics: { netCash: 1, total: 2 },
      marketExposure: [{ metric: "Usage", reg: "12%", fut: { nested: true, accessToken: "t0k" } }],
      holdings: [{ symbol: "OGDC", quantity: 10, last: 88, marketValue: 880 }],
      openPositions: [{ symbol: "X" }],
    };
    expect(exposureFigures(detail)).toEqual({ netCash: 1, total: 2 });
    expect(marketRows(detail, exposureFigures(detail))[0]).toMatchObject({
      id: "Usage",
      reg: "12%",
      fut: { nested: true, accessToken: "•••" },
    });
    expect(positionRows(detail)).toEqual([{ id: "OGDC-0", metric: "OGDC", reg: "10 @ 88.00", fut: "—", ipo: "—", odl: "₨ 880.00" }]);
  });
});

describe("Exposure Watch", () => {
  it("GETs the detail of the settled account and follows a pick made elsewhere", async () => {
    const fake = oms();
    const store = mountPanel(<ExposureWatch />);
    await screen.findByText("Account 6120");
    const summary = [...store.container.querySelectorAll(".ew-summary-row")].map((r) => r.textContent);
    expect(summary).toContain("Net Cash₨ 31,000.00");
    expect(summary).toContain("Total₨ 52,500.00");
    expect(summary).toContain("Collaterals₨ 120,000.00");
    expect(store.stateRef.current.selectedAccountCode).toBe("6120");
    expect(fake.log.map((r) => [r.method, r.fullPath, r.body])).toEqual([
      ["POST", "/api/oms/accounts", {}],
      ["GET", "/api/oms/accounts/detail?accountCode=6120", null],
    ]);

    fireEvent.click(screen.getByRole("tab", { name: "Open Position" }));
    expect(rowTexts(store.container)).toEqual([["HUBC", "300 @ 101.50", "—", "—", "₨ 30,450.00"]]);
    fireEvent.click(screen.getByRole("tab", { name: "Client Info" }));
    expect(store.container.textContent).toContain("NameHaris Capital");
    expect(store.container.textContent).toContain("Exposure %12.35 %");

    act(() => store.patch({ selectedAccountCode: "6121" }));
    await screen.findByText("Account 6121");
    expect(fake.log.at(-1)!.fullPath).toBe("/api/oms/accounts/detail?accountCode=6121");
    expect(fake.log).toHaveLength(4);
  });

  it("keeps the last detail after a failed refresh; never asks for accountCode=null", async () => {
    let fail = false;
    const fake = oms({
      "GET /api/oms/accounts/detail": () =>
        fail ? { status: 502, body: { message: "Risk engine offline" } } : { body: { summary: SUMMARY } },
    });
    const store = mountPanel(<ExposureWatch />);
    await screen.findByText("Account 6120");
    fail = true;
    fireEvent.click(screen.getByRole("button", { name: "Refresh" }));
    expect((await screen.findByText("Risk engine offline")).className).toBe("terminal-panel-error");
    expect(store.container.textContent).toContain("Net Cash₨ 31,000.00");
    cleanup();

    fake.route("POST /api/oms/accounts", { body: { accounts: [] } });
    fake.log.length = 0;
    const bare = mountPanel(<ExposureWatch />, { user: { username: "u", role: "client", accountCodes: [] } });
    await screen.findByText("Account —");
    expect(fake.log.map((r) => r.path)).toEqual(["/api/oms/accounts"]);
    expect(bare.container.querySelector("select")!.options).toHaveLength(0);
  });
});

describe("Cash Withdrawal Request", () => {
  it("computes the remaining amount and posts the flat body per mode", async () => {
    const fake = oms({ "POST /api/oms/accounts/withdrawals": { body: { message: "Request WR-512 queued" } } });
    const store = mountPanel(<CashWithdrawalRequest />);
    await screen.findByText(/^Available 31,000.00/);
    const amount = screen.getByPlaceholderText("0.00");
    const submit = screen.getByRole("button", { name: "Submit" });
    expect((submit as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(amount, { target: { value: "0" } });
    expect((submit as HTMLButtonElement).disabled).toBe(true);

    fireEvent.change(amount, { target: { value: "40000" } });
    const remaining = screen.getByText("₨ -9,000.00");
    expect(remaining.className).toBe("cell-down");
    expect(store.container.textContent).toContain("Available 31,000.00 · Remaining -9,000.00");

    fireEvent.click(screen.getByRole("radio", { name: /Cheque Pickup/ }));
    fireEvent.click(submit);
    await screen.findByText("Request WR-512 queued");
    expect((amount as HTMLInputElement).value).toBe("");

    fireEvent.click(screen.getByRole("radio", { name: /Online Fund Transfer/ }));
    fireEvent.change(screen.getByPlaceholderText("Account No"), { target: { value: "PK36MEZN0001" } });
    fireEvent.change(amount, { target: { value: "250.75" } });
    fireEvent.change(screen.getByPlaceholderText("Please enter your comments (if required)"), { target: { value: "rent" } });
    fireEvent.click(submit);
    await screen.findByText("Request WR-512 queued");

    expect(fake.requests("/api/oms/accounts/withdrawals").map((r) => r.body)).toEqual([
      { accountCode: "6120", pin: "", amount: 40000, mode: "pickup", branch: "", comments: "" },
      { accountCode: "6120", pin: "", amount: 250.75, mode: "transfer", bankAccount: "PK36MEZN0001", comments: "rent" },
    ]);
  });

  it("follows the Accounts pick, sends once on a double click and hides the PIN in a refusal", async () => {
    const fake = oms({ "POST /api/oms/accounts/withdrawals": { status: 400, body: { error: { message: "PIN 4826 does not match" } } } });
    const store = mountPanel(<CashWithdrawalRequest />);
    await screen.findByText(/^Available 31,000.00/);
    act(() => store.patch({ selectedAccountCode: "6121" }));
    await screen.findByText(/^Available 777.00/);
    fireEvent.change(screen.getByPlaceholderText("0.00"), { target: { value: "100" } });
    fireEvent.change(store.container.querySelector('input[type="password"]')!, { target: { value: "4826" } });
    fake.hold();
    const submit = screen.getByRole("button", { name: "Submit" });
    act(() => {
      submit.click();
      submit.click();
    });
    fake.release();
    const outcome = await screen.findByText("PIN ••• does not match");
    expect(outcome.className).toBe("toolbar-panel-flash is-err");
    const sent = fake.requests("/api/oms/accounts/withdrawals");
    expect(sent).toHaveLength(1);
    expect(sent[0]!.body).toEqual({ accountCode: "6121", pin: "4826", amount: 100, mode: "delivery", comments: "" });
  });

  it.each([
    ["oms", { body: {} }, null, "Request submitted"],
    ["uat", { body: { message: "" } }, null, "Request submitted"],
    ["design", null, "Optional in design mode", "Demo mode — action not executed"],
  ] as const)("in %s mode shows its PIN hint and what a sent request says", async (mode, answer, hint, said) => {
    oms(answer ? { "POST /api/oms/accounts/withdrawals": answer } : {});
    const store = mountPanel(<CashWithdrawalRequest />, {}, mode);
    const pin = await vi.waitFor(() => store.container.querySelector<HTMLInputElement>('input[type="password"]')!);
    expect(pin.getAttribute("placeholder")).toBe(hint);
    fireEvent.change(screen.getByPlaceholderText("0.00"), { target: { value: "100" } });
    fireEvent.click(screen.getByRole("button", { name: "Submit" }));
    expect((await screen.findByText(said)).className).toBe("toolbar-panel-flash");
  });

  it("the statement link opens its panel in the workspace where no window of its own can be had", async () => {
    oms();
    mountPanel(<CashWithdrawalRequest />);
    const requested = vi.fn();
    window.addEventListener(PANEL_DOCK_REQUEST_EVENT, (e) => requested((e as CustomEvent).detail.panelId));
    fireEvent.click(screen.getByRole("button", { name: "Cash Withdrawal Statement" }));
    await vi.waitFor(() => expect(requested).toHaveBeenCalledWith("cash-withdrawal-statement"));
  });

  it("a 401 on load returns to the exchange selection", async () => {
    oms({ "GET /api/oms/accounts/detail": { status: 401, authError: "unauthorized" } });
    const store = mountPanel(<CashWithdrawalRequest />);
    await screen.findByText("Session expired (unauthorized). Please log in again.");
    expect(store.stateRef.current.selectedExchange).toBeNull();
    expect(store.stateRef.current.serverUrl).not.toBe("");
  });
});
