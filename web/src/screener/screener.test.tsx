import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import type { AppStore } from "../app/store";
import { removeFakeIpc } from "../test/fakeIpc";
import { installFakeOms, type FakeOms } from "../test/fakeOms";
import { mountPanel } from "../test/panelHarness";
import { Screener } from "./Screener";

let oms: FakeOms;
let store: AppStore;

const COMPANIES = [
  { symbol: "A&B", companyName: "Alpha & Beta Mills", sector: "Textile", eps: 3.456, bookValue: 0, peRatio: 11.2 },
  { symbol: "NRL", name: "Nimir Refinery", sector: "", eps: null, bookValue: "12" },
];

async function flush() {
  for (let i = 0; i < 4; i++) await act(async () => void (await new Promise((r) => setTimeout(r, 0))));
}

async function mount(screenerQ = "") {
  oms = installFakeOms({
    "GET /api/oms/screener": { body: { companies: COMPANIES } },
    "GET /api/oms/screener/detail": (req) =>
      req.query.symbol === "NRL"
        ? { status: 404, body: { message: "No screener record" } }
        : { body: { symbol: req.query.symbol, marketCap: "9.1B" } },
  });
  store = mountPanel(<Screener />, { screenerQ });
  await flush();
}

const cells = (i: number) => [...document.querySelectorAll(`tbody tr:nth-child(${i}) td`)].map((td) => td.textContent);

afterEach(() => {
  cleanup();
  removeFakeIpc();
});

describe("Screener", () => {
  it("lists the companies for an empty query, then searches with the trimmed, form-encoded text", async () => {
    await mount();
    expect(oms.log.map((r) => `${r.method} ${r.fullPath}`)).toEqual(["GET /api/oms/screener?"]);
    expect(cells(1)).toEqual(["A&B", "Alpha & Beta Mills", "Textile", "3.46", "0.00", "11.2"]);
    expect(cells(2)).toEqual(["NRL", "Nimir Refinery", "—", "—", "12.00", "—"]);
    fireEvent.change(screen.getByPlaceholderText("symbol / name"), { target: { value: "  oil & gas " } });
    fireEvent.click(screen.getByRole("button", { name: "Search" }));
    await flush();
    expect(store.stateRef.current.screenerQ).toBe("oil & gas");
    expect(oms.log.at(-1)!.fullPath).toBe("/api/oms/screener?q=oil+%26+gas");
  });

  it("loads one detail at a time and ignores clicks meanwhile", async () => {
    await mount();
    oms.hold();
    fireEvent.click(screen.getByText("A&B"));
    await flush();
    expect(screen.getByText("Loading…")).toBeTruthy();
    expect(screen.getByText("A&B").closest("tr")!.className).toBe("clickable-row is-loading");
    fireEvent.click(screen.getByText("NRL"));
    oms.release();
    await flush();
    expect(oms.requests("/api/oms/screener/detail").map((r) => r.fullPath)).toEqual(["/api/oms/screener/detail?symbol=A%26B"]);
    expect(JSON.parse(document.querySelector(".screener-json")!.textContent!)).toEqual({ symbol: "A&B", marketCap: "9.1B" });

    fireEvent.click(screen.getByText("NRL"));
    await flush();
    expect(screen.getByText("No screener record").className).toBe("error");
  });

  it("shows the list failure alone", async () => {
    oms = installFakeOms({ "GET /api/oms/screener": { status: 503, body: { message: "Screener warming up" } } });
    mountPanel(<Screener />);
    await flush();
    expect(screen.getByText("Screener warming up")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Search" })).toBeNull();
  });
});
