import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import { todayIso } from "../quotes/kitHelpers";
import { removeFakeIpc } from "../test/fakeIpc";
import { installFakeOms, type Route } from "../test/fakeOms";
import { mountPanel } from "../test/panelHarness";
import { orderHistoryRows, reportRows, statementRows, tradeRows, withdrawalRows } from "./model";
import { AccountStatement, CashWithdrawalStatement, DailyTradeReport, OrderHistory } from "./StatementPanels";

afterEach(() => {
  cleanup();
  removeFakeIpc();
  localStorage.clear();
});

const today = todayIso();
const ACCOUNTS = { accounts: [{ accountCode: "8807", accountName: "Sana Holdings" }] };

function oms(routes: Record<string, Route> = {}) {
  return installFakeOms({ "POST /api/oms/accounts": { body: ACCOUNTS }, ...routes });
}
const rowTexts = (root: Element) =>
  [...root.querySelectorAll("tbody tr")].map((tr) => [...tr.querySelectorAll("td")].map((td) => td.textContent));
const reports = (fake: ReturnType<typeof oms>) => fake.requests("/api/oms/reports").map((r) => [r.cmd, r.path, r.body]);

describe("report rows", () => {
  it("are taken from the report's list, else rows, else the first section only", () => {
    expect(reportRows({ statement: [{ a: 1 }], rows: [{ b: 2 }] }, "statement")).toEqual([{ a: 1 }]);
    expect(reportRows({ rows: [{ b: 2 }] }, "statement")).toEqual([{ b: 2 }]);
    expect(reportRows({ extendedReport: { sections: [{ rows: [{ c: 3 }] }, { rows: [{ d: 4 }] }] } }, "tradeLog")).toEqual([{ c: 3 }]);
    expect(reportRows({ statement: "none" }, "statement")).toEqual([]);
  });

  it("map each report's cells", () => {
    expect(statementRows([{ date: "2026-12-01", description: "", debit: "", credit: 0, balance: null }])[0]).toMatchObject({
      id: "2026-12-01-0",
      date: "2026-12-01",
      description: "—",
      debit: "—",
      credit: "₨ 0.00",
      balance: "—",
    });
    const trade = tradeRows(
      [
        { scrip: "MEBL", quantity: 1200, last: 210.456, "Profit / Loss": -42.5, clientName: "S. Khan" },
        { symbol: "OGDC", pnl: 0, id: "t-9" },
      ],
      "8807",
    );
    expect(trade.map((r) => [r.id, r.name, r.account, r.scrip, r.volume, r.price, r.cells?.pnl, r.rowClass])).toEqual([
      ["MEBL-0", "S. Khan", "8807", "MEBL", "1,200", "210.46", { value: "₨ -42.50", className: "cell-down" }, undefined],
      ["t-9", "—", "8807", "OGDC", "—", "—", { value: "₨ 0.00", className: undefined }, "row-alt"],
    ]);
    expect(
      orderHistoryRows([
        {
          symbol: "SYS",
          volume: 5,
          price: 600,
          value: 3000,
          side: "BUY",
          tradeTime: "10:02",
          settlementDate: "2026-12-18",
          status: "FILLED",
        },
      ])[0],
    ).toMatchObject({
      scrip: "SYS",
      qty: "5",
      gross: "600.00",
      net: "₨ 3,000.00",
      type: "BUY",
      settlement: "REG",
      execDate: "10:02",
      clearDate: "2026-12-18",
      description: "FILLED",
    });
    expect(withdrawalRows([{ date: "2026-12-02", amount: 5000, approved: 0, mode: "pickup", comment: { note: "x" } }])[0]).toMatchObject({
      id: "0",
      requested: "2026-12-02",
      requestedAmt: "₨ 5,000.00",
      approvedAmt: "₨ 0.00",
      mode: "pickup",
      comments: '{"note":"x"}',
      status: "—",
    });
  });
});

describe("Daily Trade Report", () => {
  it("loads by itself with at most two data requests and exports for the selection", async () => {
    const fake = oms({
      "POST /api/oms/reports/data": {
        body: { tradeLog: [{ symbol: "FFC", volume: 900, price: 101.2, pnl: 350, accountName: "Sana Holdings" }] },
      },
      "POST /api/oms/reports/export-pdf": { download: { ok: true, filename: "trades-8807.pdf" } },
    });
    const store = mountPanel(<DailyTradeReport />);
    await screen.findByText("1 Record(s) found");
    expect(rowTexts(store.container)).toEqual([["Sana Holdings", "8807", "FFC", "900", "101.20", "₨ 350.00"]]);
    expect(store.container.querySelector("tbody td:last-child")!.className).toBe("cell-up");
    expect(fake.log.map((r) => [r.path, r.body])).toEqual([
      ["/api/oms/accounts", {}],
      ["/api/oms/reports/data", { accountCode: "8807", activeTab: "tradeLog", filter: { date: today } }],
    ]);
    expect(store.stateRef.current.selectedAccountCode).toBe("8807");
    fireEvent.click(screen.getByRole("button", { name: "Export PDF" }));
    await screen.findByText("Export ready: trades-8807.pdf");
    expect(reports(fake).at(-1)).toEqual([
      "oms_download",
      "/api/oms/reports/export-pdf",
      { accountCode: "8807", activeTab: "tradeLog", reportType: "tradeLog" },
    ]);
  });

  it("reloads on a change of the selection and keeps its rows after a failure", async () => {
    let n = 0;
    const fake = oms({
      "POST /api/oms/accounts": { body: { accounts: [{ accountCode: "8807" }, { accountCode: "8808" }] } },
      "POST /api/oms/reports/data": () =>
        ++n === 1 ? { body: { rows: [{ symbol: "PSO", volume: 1 }] } } : { status: 500, body: { message: "report store offline" } },
    });
    const store = mountPanel(<DailyTradeReport />);
    await screen.findByText("1 Record(s) found");
    act(() => store.patch({ selectedAccountCode: "8808" }));
    expect((await screen.findByText("report store offline")).className).toBe("terminal-panel-error");
    expect(rowTexts(store.container)[0]![2]).toBe("PSO");
    expect(fake.requests("/api/oms/reports/data").map((r) => (r.body as { accountCode: string }).accountCode)).toEqual(["8807", "8808"]);
  });
});

describe("Account Statement", () => {
  it("waits for Get, posts the date filter and exports with it", async () => {
    const fake = oms({
      "POST /api/oms/reports/data": {
        body: { statement: [{ date: "2026-12-10", description: "Dividend", credit: 1500.5, debit: "", balance: 1500.5 }] },
      },
      "POST /api/oms/reports/export": { download: { ok: false, error: "Export quota reached" } },
      "POST /api/oms/reports/export-pdf": { reject: "OMS download failed (POST /api/oms/reports/export-pdf): connection reset" },
    });
    const store = mountPanel(<AccountStatement />);
    expect(screen.getByText("Choose dates and click Get")).toBeTruthy();
    expect(screen.getByText("Ready")).toBeTruthy();
    await act(async () => new Promise((r) => setTimeout(r, 10)));
    expect(fake.requests("/api/oms/reports")).toEqual([]);
    fireEvent.change(store.container.querySelectorAll('input[type="date"]')[0]!, { target: { value: "2026-12-01" } });
    fireEvent.click(screen.getByRole("button", { name: "Get" }));
    await screen.findByText("1 Record(s)");
    expect(rowTexts(store.container)).toEqual([["2026-12-10", "Dividend", "—", "₨ 1,500.50", "₨ 1,500.50"]]);

    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    expect((await screen.findByText("Export quota reached")).className).toBe("toolbar-panel-flash is-err");
    fireEvent.click(screen.getByRole("button", { name: "Export PDF" }));
    await screen.findByText("OMS download failed (POST /api/oms/reports/export-pdf): connection reset");
    const filter = { fromDate: "2026-12-01", toDate: today };
    expect(reports(fake)).toEqual([
      ["oms_request", "/api/oms/reports/data", { accountCode: "8807", activeTab: "statement", filter }],
      ["oms_download", "/api/oms/reports/export", { accountCode: "8807", activeTab: "statement", reportType: "statement", filter }],
      ["oms_download", "/api/oms/reports/export-pdf", { accountCode: "8807", activeTab: "statement", reportType: "statement", filter }],
    ]);
  });

  it("a double click on Get or Save sends once; an export refused for the session signs out", async () => {
    const fake = oms({
      "POST /api/oms/reports/data": { body: { statement: [] } },
      "POST /api/oms/reports/export": { download: { ok: true, filename: "s.csv" } },
    });
    const store = mountPanel(<AccountStatement />);
    await act(async () => new Promise((r) => setTimeout(r, 10)));
    fake.hold();
    act(() => {
      screen.getByRole("button", { name: "Get" }).click();
      screen.getByRole("button", { name: "Get" }).click();
      screen.getByRole("button", { name: "Save" }).click();
      screen.getByRole("button", { name: "Save" }).click();
    });
    fake.release();
    await screen.findByText("Export ready: s.csv");
    expect(reports(fake).map(([cmd]) => cmd)).toEqual(["oms_request", "oms_download"]);

    fake.ipc.on("oms_download", () => ({
      ok: false,
      status: 401,
      contentType: null,
      filename: null,
      base64: null,
      error: "Unauthorized",
      authError: "session_expired",
    }));
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await act(async () => new Promise((r) => setTimeout(r, 20)));
    expect(store.stateRef.current.selectedExchange).toBeNull();
  });

  it("a 401 on Get returns to the exchange selection", async () => {
    oms({ "POST /api/oms/reports/data": { status: 401, authError: "session_expired" } });
    const store = mountPanel(<AccountStatement />);
    await act(async () => new Promise((r) => setTimeout(r, 10)));
    fireEvent.click(screen.getByRole("button", { name: "Get" }));
    await screen.findByText("Session expired (session_expired). Please log in again.");
    expect(store.stateRef.current.selectedExchange).toBeNull();
  });
});

describe("Order History and Cash Withdrawal Statement", () => {
  it("Order History filters by type and market; its export carries no filter", async () => {
    const fake = oms({
      "POST /api/oms/reports/data": { body: { orderHistory: [] } },
      "POST /api/oms/reports/export": { download: { ok: true, filename: null } },
    });
    const store = mountPanel(<OrderHistory />, { marketCode: "FUT" });
    expect(screen.getByText("Set filters and click Get")).toBeTruthy();
    await act(async () => new Promise((r) => setTimeout(r, 10)));
    fireEvent.change(screen.getByRole("combobox", { name: "Type" }), { target: { value: "SELL" } });
    fireEvent.click(screen.getByRole("button", { name: "Get" }));
    await screen.findByText("0 Record(s)");
    expect(screen.getByText("No Record(s) found.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await screen.findByText("Export ready: file");
    expect(reports(fake)).toEqual([
      [
        "oms_request",
        "/api/oms/reports/data",
        {
          accountCode: "8807",
          activeTab: "orderHistory",
          filter: { type: "SELL", scrip: "ALL", startDate: today, endDate: today, market: "FUT" },
        },
      ],
      ["oms_download", "/api/oms/reports/export", { accountCode: "8807", activeTab: "orderHistory", reportType: "orderHistory" }],
    ]);
    expect(store.stateRef.current.selectedAccountCode).toBe("8807");
  });

  it("Cash Withdrawal Statement sends the PIN in the filter only, and never shows it", async () => {
    const fake = oms({
      "POST /api/oms/reports/data": { status: 403, body: { message: "PIN 1357 invalid for 8807" } },
      "POST /api/oms/reports/export": { download: { ok: true, filename: "cws.csv" } },
    });
    const store = mountPanel(<CashWithdrawalStatement />);
    await act(async () => new Promise((r) => setTimeout(r, 10)));
    fireEvent.change(store.container.querySelector('input[type="password"]')!, { target: { value: "1357" } });
    fireEvent.click(screen.getByRole("button", { name: "Get" }));
    await screen.findByText("PIN ••• invalid for 8807");
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await screen.findByText("Export ready: cws.csv");
    expect(reports(fake)).toEqual([
      [
        "oms_request",
        "/api/oms/reports/data",
        { accountCode: "8807", activeTab: "withdrawalStatement", filter: { startDate: today, endDate: today, pin: "1357" } },
      ],
      [
        "oms_download",
        "/api/oms/reports/export",
        { accountCode: "8807", activeTab: "withdrawalStatement", reportType: "withdrawalStatement" },
      ],
    ]);
    expect(store.container.textContent).not.toContain("1357");
  });

  it("without any account nothing is sent and the error says so", async () => {
    const fake = oms({ "POST /api/oms/accounts": { body: { accounts: [] } } });
    mountPanel(<OrderHistory />, { user: { username: "u", role: "client", accountCodes: [] } });
    await act(async () => new Promise((r) => setTimeout(r, 10)));
    fireEvent.click(screen.getByRole("button", { name: "Get" }));
    await screen.findByText("No account selected.");
    expect(fake.requests("/api/oms/reports")).toEqual([]);
  });
});
