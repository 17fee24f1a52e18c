import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { useApp, type AppState, type AppStore } from "../app/store";
import { removeFakeIpc } from "../test/fakeIpc";
import { FAKE_SERVER_URL, installFakeOms, type FakeOms, type Route } from "../test/fakeOms";
import { mountPanel } from "../test/panelHarness";
import { reportRows } from "./model";
import { Reports } from "./Reports";

// Like the app: the workspace, and the panel with it, goes once the session ends.
function SignedIn() {
  return useApp().selectedExchange === null ? <p>Exchange selection</p> : <Reports />;
}

let oms: FakeOms;
let store: AppStore;

const STATEMENT = {
  source: "oms-live",
  pagination: { totalRows: 41 },
  extendedReport: {
    sections: [
      { rows: [{ date: "2026-12-01", narration: "Opening", debit: 0, credit: null, ref: { voucher: "JV-1" }, a: 1, b: 2, c: 3, d: 4 }] },
      { rows: [{ date: "2026-12-02", narration: "Cheque 771", debit: 1250.5 }] },
    ],
  },
};

async function flush() {
  for (let i = 0; i < 4; i++) await act(async () => void (await new Promise((r) => setTimeout(r, 0))));
}

async function mount(extra: Record<string, Route> = {}, initial: Partial<AppState> = {}) {
  oms = installFakeOms({
    "POST /api/oms/accounts": { body: { accounts: [{ accountCode: "5150", accountName: "Zeb Traders" }] } },
    "POST /api/oms/reports/access": { body: { allowed: true } },
    "POST /api/oms/reports/data": (req) =>
      (req.body as { activeTab: string }).activeTab === "statement"
        ? { body: STATEMENT }
        : { body: { tradeLog: [{ symbol: "SYS", qty: 9 }] } },
    ...extra,
  });
  store = mountPanel(<SignedIn />, { user: { username: "zeb", role: "client" }, ...initial });
  await flush();
}

const dataRequests = () => oms.requests("/api/oms/reports/data").map((r) => r.body);
const headers = () => [...document.querySelectorAll("th")].map((th) => th.textContent);
const firstRow = () => [...document.querySelectorAll("tbody tr:first-child td")].map((td) => td.textContent);

afterEach(() => {
  cleanup();
  removeFakeIpc();
});

describe("report rows", () => {
  it.each([
    ["sections before any list", { extendedReport: { sections: [{ rows: [1] }, { rows: "x" }, { rows: [2] }] }, rows: [9] }, [1, 2]],
    ["the type's own list", { tradeLog: [3], rows: [9] }, [3]],
    ["rows, then statement", { statement: [5] }, [5]],
    ["a non-list counts as none", { tradeLog: { symbol: "A" } }, []],
    ["nothing", null, []],
  ])("%s", (_name, answer, rows) => {
    expect(reportRows(answer, "tradeLog")).toEqual(rows);
  });
});

describe("Reports panel", () => {
  it("loads the access check and the data for the loader's account and shows both sections' rows", async () => {
    await mount();
    expect(oms.log.map((r) => [r.method, r.path, r.body])).toEqual([
      ["POST", "/api/oms/accounts", {}],
      ["POST", "/api/oms/reports/access", { accountCode: "5150", reportType: "statement" }],
      ["POST", "/api/oms/reports/data", { accountCode: "5150", activeTab: "statement", filter: {} }],
    ]);
    expect(screen.getByText("Access ok · source oms-live · rows 41")).toBeTruthy();
    expect(headers()).toEqual(["date", "narration", "debit", "credit", "ref", "a", "b", "c"]);
    expect(firstRow()).toEqual(["2026-12-01", "Opening", "0", "", '{"voucher":"JV-1"}', "1", "2", "3"]);
    expect(document.querySelectorAll("tbody tr")).toHaveLength(2);
  });

  it("changes the report only on Load, which stores the type in the app", async () => {
    await mount();
    fireEvent.change(screen.getByLabelText("Report"), { target: { value: "tradeLog" } });
    await flush();
    expect(dataRequests()).toHaveLength(1);
    expect(screen.getByText("Opening")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Load" }));
    await flush();
    expect(store.stateRef.current.reportType).toBe("tradeLog");
    expect(dataRequests().at(-1)).toEqual({ accountCode: "5150", activeTab: "tradeLog", filter: {} });
    expect(headers()).toEqual(["symbol", "qty"]);
    expect(screen.getByText("Access ok · source — · rows 1")).toBeTruthy();
  });

  it("shows a refused access check beside the data, and the whole answer as JSON without rows", async () => {
    await mount({
      "POST /api/oms/reports/access": { status: 403, body: { message: "Report not licensed" } },
      "POST /api/oms/reports/data": { body: { note: "empty", token: "t-1" } },
    });
    expect(screen.getByText("Access check: Report not licensed")).toBeTruthy();
    const block = document.querySelector("pre.reports-json")!.textContent;
    expect(JSON.parse(block!)).toEqual({ note: "empty", token: "•••" });
  });

  it.each([
    [
      "a CSV that arrives",
      "Export CSV",
      { download: { ok: true, filename: "stmt.csv" } },
      "/api/oms/reports/export",
      "flash ok",
      "Export ready (text/csv) — stmt.csv (4 b64 chars). Save UI not wired; binary received.",
    ],
    [
      "a PDF the server refuses",
      "Export PDF",
      { download: { ok: false, error: "PDF engine down" } },
      "/api/oms/reports/export-pdf",
      "flash err",
      "PDF engine down",
    ],
    [
      "a refusal without text",
      "Export CSV",
      { download: { ok: false, status: 502 } },
      "/api/oms/reports/export",
      "flash err",
      "Export failed (502)",
    ],
    [
      "a rejected download command",
      "Export CSV",
      { reject: "Download timed out" },
      "/api/oms/reports/export",
      "flash err",
      "Download timed out",
    ],
  ] as const)("export of %s ends in one flash and a reload", async (_name, button, answer, path, className, text) => {
    const unhandled = vi.fn();
    window.addEventListener("unhandledrejection", unhandled);
    await mount({ [`POST ${path}`]: answer });
    fireEvent.click(screen.getByRole("button", { name: button }));
    await flush();
    expect(oms.requests(path).map((r) => [r.cmd, r.method, r.body])).toEqual([
      ["oms_download", "POST", { accountCode: "5150", activeTab: "statement", filter: {}, reportType: "statement" }],
    ]);
    expect(document.querySelector(".flash")!.className).toBe(className);
    expect(document.querySelector(".flash")!.textContent).toBe(text);
    expect(dataRequests()).toHaveLength(2);
    window.removeEventListener("unhandledrejection", unhandled);
    expect(unhandled).not.toHaveBeenCalled();
  });

  it("shows a data failure's text, and an expired session returns to the exchange selection with the server kept", async () => {
    await mount({ "POST /api/oms/reports/data": { status: 500, body: { error: "Ledger offline" } } });
    expect(screen.getByText("Ledger offline")).toBeTruthy();
    cleanup();
    await mount({ "POST /api/oms/reports/data": { status: 401, authError: "session_expired" } });
    expect(store.stateRef.current.selectedExchange).toBeNull();
    expect(store.stateRef.current.serverUrl).toBe(FAKE_SERVER_URL);
    expect(screen.getByText("Exchange selection")).toBeTruthy();
  });

  it("asks nothing further without an entitled account", async () => {
    await mount({ "POST /api/oms/accounts": { body: { accounts: [] } } });
    expect(screen.getByText("No entitled account.")).toBeTruthy();
    expect(oms.log.map((r) => r.path)).toEqual(["/api/oms/accounts"]);
  });
});
