import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, describe, expect, it } from "vitest";

import { createAppStore, type AppStore } from "../app/store";
import type { ServiceMode } from "../services";
import { Providers, testServices } from "../test/services";
import { ActivityLog, MessageWindow, TradeLog } from "./LogPanels";
import { ScripBrowse, scripRows } from "./ScripBrowse";

afterEach(() => {
  cleanup();
  localStorage.clear();
});

const snapshot = {
  symbols: [
    { symbol: "ogdc", companyName: "Oil & Gas Development", marketCode: "REG" },
    { symbol: "HBL", name: "Habib Bank", marketCode: "REG" },
    { symbol: "HBL-SEP", companyName: "Habib Bank Sep", marketCode: "FUT" },
    { symbol: "LUCK" },
  ],
  ticks: [{ symbol: "HBL", marketCode: "REG", bid: 0, ask: 98.5, last: "98.48" }],
};

describe("scripRows", () => {
  it.each([
    ["market", "fut", ["FUT:HBL-SEP"]],
    ["market", "  ", ["REG:HBL", "FUT:HBL-SEP", "XYZ:LUCK", "REG:OGDC"]],
    ["company", " bank ", ["REG:HBL", "FUT:HBL-SEP"]],
    ["scrip", "hb", ["REG:HBL", "FUT:HBL-SEP"]],
  ] as const)("mode %s with %j", (mode, query, ids) => {
    expect(scripRows(snapshot, "XYZ", query, mode).map((r) => r.id)).toEqual(ids);
  });

  it("fills the dash for a missing company and stripes every second row", () => {
    const rows = scripRows(snapshot, "REG", "", "scrip");
    expect(rows.find((r) => r.scrip === "LUCK")).toMatchObject({ company: "—", market: "REG" });
    expect(rows.map((r) => r.rowClass ?? "")).toEqual(["", "row-alt", "", "row-alt"]);
    expect(scripRows(null, "REG", "", "scrip")).toEqual([]);
  });
});

describe("ScripBrowse", () => {
  let store: AppStore;
  function mount(fetcher: (path: string) => Promise<unknown>) {
    store = createAppStore({ selectedExchange: "PSX" });
    render(
      <Providers store={store}>
        <ScripBrowse fetcher={fetcher} />
      </Providers>,
    );
  }

  it("selects a row with its own numbers, a bid of 0 included", async () => {
    mount(async () => snapshot);
    expect(await screen.findByText("4 Record(s) Found")).toBeTruthy();
    fireEvent.click(screen.getByText("Habib Bank"));
    expect(store.stateRef.current.watchSelection).toEqual({ symbol: "HBL", market: "REG", buy: 0, sell: 98.5, last: 98.48 });
    expect(document.querySelector("tr.row-selected")!.getAttribute("data-row-id")).toBe("REG:HBL");
  });

  it("follows the search mode in its placeholder and filter", async () => {
    mount(async () => snapshot);
    await screen.findByText("4 Record(s) Found");
    const field = screen.getByLabelText("Scrip browse filter") as HTMLInputElement;
    expect(field.placeholder).toBe("Filter by scrip…");
    fireEvent.change(screen.getByRole("combobox"), { target: { value: "company" } });
    expect(field.placeholder).toBe("Filter by company…");
    fireEvent.change(field, { target: { value: "zzz" } });
    expect(screen.getByText("No scrips match this filter")).toBeTruthy();
    expect(screen.getByText("0 Record(s) Found")).toBeTruthy();
  });

  it("keeps the rows it had when a later load fails, and shows why", async () => {
    let calls = 0;
    mount(async (path) => {
      calls++;
      if (calls > 1) throw new Error(`HTTP 502 for ${path}`);
      return snapshot;
    });
    await screen.findByText("4 Record(s) Found");
    act(() => store.patch({ marketCode: "FUT" }));
    expect(await screen.findByText("HTTP 502 for /api/oms/market?market=FUT")).toBeTruthy();
    expect(screen.getByText("4 Record(s) Found")).toBeTruthy();
  });
});

describe("session lines", () => {
  const mountIn = (mode: ServiceMode, view: ReactNode) =>
    render(
      <Providers store={createAppStore({ selectedExchange: "PSX" })} services={testServices(mode)}>
        {view}
      </Providers>,
    );
  const lines = () => [...document.querySelectorAll(".message-line")].map((l) => l.textContent);
  const cells = () => [...document.querySelectorAll("tbody td")].map((td) => td.textContent);

  it("design mode: the Message Window shows the same eight lines under every tab", () => {
    mountIn("design", <MessageWindow />);
    const before = lines();
    expect(before).toHaveLength(8);
    expect(before).toContain("12:31:30Order 104882 partially filled (200/800)");
    expect(screen.getByRole("tab", { name: "Activity" }).className).toBe("message-tab active");
    fireEvent.click(screen.getByRole("tab", { name: "Margin Calls" }));
    expect(screen.getByRole("tab", { name: "Margin Calls" }).className).toBe("message-tab active");
    expect(lines()).toEqual(before);
    expect(document.querySelectorAll(".message-warn")).toHaveLength(2);
  });

  it("design mode: the Trade Log colours the sides and the Activity Log has its five events", () => {
    mountIn(
      "design",
      <>
        <TradeLog />
        <ActivityLog />
      </>,
    );
    const side = (text: string) => [...document.querySelectorAll("td")].filter((td) => td.textContent === text).map((td) => td.className);
    expect(side("BUY")).toHaveLength(2);
    expect(side("BUY").every((c) => c.includes("cell-up"))).toBe(true);
    expect(side("SELL").every((c) => c.includes("cell-down"))).toBe(true);
    expect(document.querySelectorAll('[data-component="activityLog"] tbody tr')).toHaveLength(5);
    expect(cells()).toContain("OGDC crossed lower circuit warning");
  });

  // A real session has no source for these lines: nothing made up is shown as the user's.
  it.each(["oms", "uat"] as const)("%s session: every log says it is empty, under every tab", (mode) => {
    mountIn(
      mode,
      <>
        <TradeLog />
        <ActivityLog />
        <MessageWindow />
      </>,
    );
    expect(cells()).toEqual(["No trades in this session.", "No activity in this session."]);
    expect(lines()).toEqual([]);
    expect(screen.getByText("No messages in this session.")).toBeTruthy();
    fireEvent.click(screen.getByRole("tab", { name: "Margin Calls" }));
    expect(lines()).toEqual([]);
    expect(document.body.textContent).not.toMatch(/104882|AGIL|crossed lower circuit/);
  });
});
