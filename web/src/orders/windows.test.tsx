import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { createAppStore, type AppState, type AppStore } from "../app/store";
import type { EngineOrderRow } from "../services";
import { Providers } from "../test/services";
import { installFakeIpc, removeFakeIpc, settle, type FakeIpc, type Message } from "../test/fakeIpc";
import { FloatOrderHost } from "./FloatOrderHost";
import { FLOAT_CLOSE_EVENT, FLOAT_OS_OPENED_EVENT } from "../workspace/undocked";
import { useOrderActions } from "./useOrderActions";
import { useOrderTicket } from "./useOrderTicket";

let fake: FakeIpc;
let engine: (args: Record<string, unknown>) => { ok: boolean; status: number; body: unknown; authError: null };
const reply = (status: number, body: unknown) => ({ ok: status >= 200 && status < 300, status, body, authError: null });

const OGDC = { symbol: "OGDC", market: "REG", buy: "88.30", sell: "1,270.00", last: "88.32" };
const USER = { username: "1840", role: "client", accountCodes: ["1840"] };

function Openers() {
  const { openOrderForSide } = useOrderTicket();
  const { openBunchOrder, openChangeOrder, openCancelOrder } = useOrderActions();
  return (
    <div>
      <button onClick={() => void openOrderForSide("buy")}>open buy</button>
      <button onClick={() => void openOrderForSide("sell")}>open sell</button>
      <button onClick={() => void openBunchOrder()}>open bunch</button>
      <button onClick={() => void openChangeOrder()}>open change</button>
      <button onClick={() => void openCancelOrder()}>open cancel</button>
    </div>
  );
}

function mount(initial: Partial<AppState> = {}): AppStore {
  const store = createAppStore({
    selectedExchange: "PSX",
    user: USER,
    watchSelection: OGDC,
    tradable: true,
    liveEnabled: true,
    ...initial,
  });
  render(
    <Providers store={store}>
      <Openers />
      <FloatOrderHost />
    </Providers>,
  );
  return store;
}

const click = async (name: string | RegExp) => {
  await act(async () => {
    fireEvent.click(screen.getByRole("button", { name }));
    await settle();
  });
};
const type = (label: string | RegExp, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
const dialog = () => screen.getByRole("dialog");
const flash = () => dialog().querySelector(".order-ticket-flash:not(.order-notice)")?.textContent ?? null;
const probes = () => fake.calls("engine_probe").map((m) => m.args);
const omsCalls = (path: string) =>
  fake
    .calls("oms_request")
    .filter((m) => m.args.path === path)
    .map((m) => m.args.body);

beforeEach(() => {
  localStorage.clear();
  fake = installFakeIpc();
  engine = (args) => {
    if (args.path === "/v1/orders" && args.method === "POST") return reply(201, { order_id: 501 });
    if (String(args.path).startsWith("/v1/orders?") || args.path === "/v1/orders") return reply(503, { error: { code: "tgw_down" } });
    return reply(204, null);
  };
  fake.on("engine_probe", (m: Message) => engine(m.args));
  fake.on("oms_request", (m: Message) => {
    if (m.args.path === "/api/oms/accounts") return reply(200, { accounts: [{ accountCode: "1840", clientCode: "C-1840" }] });
    return reply(200, { receipt: { action: "basket", routingMode: "oms" } });
  });
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  removeFakeIpc();
});

describe("order ticket", () => {
  it("checks in order, then sends the order to the engine under the account code", async () => {
    mount();
    await click("open sell");
    expect(within(dialog()).getByRole("heading").textContent).toBe("Sell — OGDC");
    expect((screen.getByLabelText("Price") as HTMLInputElement).value).toBe("1270");
    expect(document.activeElement).toBe(screen.getByLabelText("Volume"));
    expect(dialog().textContent).toContain("Engine routing");

    const steps: [() => void, string][] = [
      [() => undefined, "Enter a valid volume."],
      [() => type("Volume", "100"), "Trading PIN is required for live order submission."],
    ];
    for (const [step, text] of steps) {
      step();
      await click("Submit order");
      expect(flash()).toBe(text);
    }
    expect(probes().filter((a) => a.method === "POST")).toEqual([]);

    type("Trading PIN", "4321");
    await click("Submit order");
    const [sent] = probes().filter((a) => a.method === "POST");
    expect(sent!.path).toBe("/v1/orders");
    expect(sent!.body).toMatchObject({
      account_id: "1840",
      symbol: "OGDC",
      side: "sell",
      qty: 100,
      ord_type: "limit",
      tif: "day",
      price_ticks: 12_700_000,
    });
    expect(JSON.stringify(sent!.body)).not.toContain("4321");
    expect(flash()).toBe("Sell limit order accepted for OGDC. Accepted by engine (not an exchange fill).");
  });

  it("the clicks of one double or triple click send one order; a later press sends another", async () => {
    mount();
    await click("open buy");
    type("Volume", "100");
    type("Trading PIN", "1");
    const submit = screen.getByRole("button", { name: "Submit order" });
    // The desktop numbers the clicks of a multi-click; the engine answers between them.
    for (const detail of [1, 2, 3]) {
      await act(async () => {
        fireEvent.click(submit, { detail });
        await settle();
      });
    }
    const posts = () => probes().filter((a) => a.method === "POST" && a.path === "/v1/orders");
    expect(posts()).toHaveLength(1);
    expect(flash()).toMatch(/^Buy limit order accepted for OGDC\./);
    await act(async () => {
      fireEvent.click(submit, { detail: 1 });
      await settle();
    });
    expect(posts()).toHaveLength(2);
  });

  it("a market order goes without a price, and the price field is disabled", async () => {
    mount({ watchSelection: { ...OGDC, buy: "—" } });
    await click("open buy");
    expect((screen.getByLabelText("Price") as HTMLInputElement).value).toBe("");
    fireEvent.change(screen.getByLabelText("Order type"), { target: { value: "MARKET" } });
    expect((screen.getByLabelText("Price") as HTMLInputElement).disabled).toBe(true);
    type("Volume", "5");
    type("Trading PIN", "1");
    await click("Submit order");
    const body = probes().find((a) => a.method === "POST")!.body as Record<string, unknown>;
    expect([body.ord_type, "price_ticks" in body]).toEqual(["market", false]);
    expect(flash()).toBe("Buy market order accepted for OGDC. Accepted by engine (not an exchange fill).");
  });

  it("without a selected symbol shows the notice for 3.5 s and opens nothing", async () => {
    vi.useFakeTimers();
    const store = mount({ watchSelection: null });
    act(() => fireEvent.click(screen.getByRole("button", { name: "open buy" })));
    expect(store.stateRef.current.workspaceNotice).toBe("Select a symbol in Market Watch first.");
    expect(screen.queryByRole("dialog")).toBeNull();
    act(() => vi.advanceTimersByTime(3_499));
    expect(store.stateRef.current.workspaceNotice).toBe("Select a symbol in Market Watch first.");
    act(() => vi.advanceTimersByTime(1));
    expect(store.stateRef.current.workspaceNotice).toBeNull();
  });

  it("while the engine is not tradable shows the trading text and keeps submit disabled", async () => {
    mount({
      tradable: false,
      liveEnabled: false,
      engineStatus: { trading: { id: "trading", text: "Submit disabled — not ready", tone: "warn", enablesTicket: false } },
    });
    await click("open buy");
    expect(dialog().querySelector(".order-notice")?.textContent).toBe("Submit disabled — not ready");
    expect((screen.getByRole("button", { name: "Submit order" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("in design mode needs no PIN and routes to the OMS route the mock answers", async () => {
    mount({ demoMode: true, tradable: false, liveEnabled: false });
    await click("open buy");
    expect(screen.queryByLabelText("Trading PIN")).toBeNull();
    expect(dialog().textContent).toContain("Design mode");
    type("Volume", "10");
    await click("Submit order");
    expect(flash()).toMatch(/^Buy limit order accepted for OGDC\./);
    expect(fake.calls("engine_probe")).toEqual([]);
  });

  it("is hidden while an OS window holds it and cleared when that window closes", async () => {
    const store = mount();
    await click("open buy");
    act(() => void window.dispatchEvent(new CustomEvent(FLOAT_OS_OPENED_EVENT, { detail: { label: "order-ticket" } })));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(store.stateRef.current.orderTicket).not.toBeNull();
    act(() => void window.dispatchEvent(new CustomEvent(FLOAT_CLOSE_EVENT, { detail: { label: "order-ticket" } })));
    expect(store.stateRef.current.orderTicket).toBeNull();
  });
});

describe("bunch order", () => {
  it("starts with a buy and a sell leg for the selection; typed input survives a price update", async () => {
    const store = mount();
    await click("open bunch");
    expect((screen.getByLabelText("Row 1 price") as HTMLInputElement).value).toBe("88.3");
    expect((screen.getByLabelText("Row 2 price") as HTMLInputElement).value).toBe("1270");
    type("Row 1 volume", "100");
    act(() => store.patch({ watchSelection: { ...OGDC, buy: "88.40", sell: "88.45" } }));
    expect((screen.getByLabelText("Row 1 volume") as HTMLInputElement).value).toBe("100");

    act(() => store.patch({ watchSelection: { symbol: "HBL", market: "REG", buy: "98.4", sell: "98.5" } }));
    expect((screen.getByLabelText("Row 1 symbol") as HTMLInputElement).value).toBe("HBL");
    expect((screen.getByLabelText("Row 1 volume") as HTMLInputElement).value).toBe("");
  });

  it("checks legs in order; the last leg cannot be removed", async () => {
    mount({ watchSelection: null });
    await click("open bunch");
    type("Row 1 symbol", "ogdc");
    expect((screen.getByLabelText("Row 1 symbol") as HTMLInputElement).value).toBe("OGDC");
    type("Row 1 volume", "1");
    type("Row 1 price", "10");
    type("Row 2 symbol", "HBL");
    await click("Submit bunch");
    expect(flash()).toBe("Row 2: enter a valid volume.");
    await click("Remove row 2");
    await click("Remove row 1");
    expect(screen.getAllByLabelText(/symbol$/)).toHaveLength(1);
    await click("+ Add leg");
    expect(screen.getAllByLabelText(/symbol$/)).toHaveLength(2);
  });

  it("outside design mode the engine route refuses a basket", async () => {
    mount();
    await click("open bunch");
    type("Row 1 volume", "1");
    type("Row 2 volume", "2");
    type("Trading PIN", "1");
    await click("Submit bunch");
    expect(flash()).toBe("Unsupported engine action: basket");
  });

  it("on the OMS route sends the drafts to the actions path under the client code", async () => {
    localStorage.setItem("quillmoor.engineUrl", "/");
    mount();
    await click("open bunch");
    type("Row 1 volume", "1");
    type("Row 2 volume", "2");
    type("Trading PIN", " 55 ");
    await click("Submit bunch");
    const [body] = omsCalls("/api/oms/quillmoor/actions") as Record<string, unknown>[];
    expect(body).toMatchObject({ action: "basket", confirmText: "YES", pin: "55", marketCode: "REG" });
    expect((body!.drafts as Record<string, unknown>[]).map((d) => [d.clientCode, d.side, d.price, d.volume])).toEqual([
      ["C-1840", "BUY", 88.3, 1],
      ["C-1840", "SELL", 1270, 2],
    ]);
    expect(flash()).toBe("Bunch order submitted (2 legs).");
  });
});

const BLOTTER = [
  { id: 17, order: "17", order_id: 17, symbol: "OGDC", side: "BUY", qty: "100", volume: 100, price: "88.32", state: "new" },
  { id: 18, order: "18", order_id: 18, symbol: "HBL", side: "SELL", qty: "50", volume: 50, price: "—", state: "new" },
] as EngineOrderRow[];

describe("change order", () => {
  it("offers the blotter's orders; choosing one fills the form, and the change goes to the engine", async () => {
    mount({ blotterOrders: BLOTTER });
    await click("open change");
    expect(dialog().textContent).toContain("2 open order(s)");
    fireEvent.change(screen.getByLabelText("Outstanding order"), { target: { value: "18" } });
    expect(
      ["Order #", "Symbol", "Side", "New price", "New volume"].map((l) => (screen.getByLabelText(l) as HTMLInputElement).value),
    ).toEqual(["18", "HBL", "SELL", "", "50"]);
    fireEvent.change(screen.getByLabelText("Outstanding order"), { target: { value: "" } });
    expect([
      (screen.getByLabelText("Order #") as HTMLInputElement).value,
      (screen.getByLabelText("Symbol") as HTMLInputElement).value,
    ]).toEqual(["", "HBL"]);

    type("Order #", "17");
    type("New price", "88.5");
    type("Trading PIN", "1");
    await click("Submit change");
    const sent = probes().find((a) => a.method === "POST")!;
    expect(sent.path).toBe("/v1/orders/17/replace");
    expect(sent.body).toMatchObject({ order_id: 17, qty: 50, price_ticks: 885000, account_id: "1840" });
    expect(flash()).toBe("Change order submitted for #17.");
  });

  it("with an empty blotter and a failing engine list shows no open orders", async () => {
    mount();
    await click("open change");
    await act(() => settle());
    expect(dialog().textContent).toContain("0 open order(s)");
    // Asked again once the account list names the client code.
    expect(probes().at(-1)).toMatchObject({ method: "GET", path: "/v1/orders?account_id=C-1840" });
  });
});

describe("open orders in a window without its own blotter", () => {
  const record = (fields: Record<string, unknown>) => ({
    symbol: "OGDC",
    side: "buy",
    qty: 100,
    price_ticks: 883000,
    state: "new",
    ...fields,
  });
  const optionLabels = () =>
    [...dialog().querySelectorAll('select[id$="-pick"] option, .cancel-row')]
      .map((o) => o.textContent)
      .filter((t) => t !== "Select or type below…");
  const stream = (payload: unknown) =>
    act(async () => {
      fake.fire("engine-trading", JSON.stringify(payload));
      await settle();
    });

  beforeEach(() => {
    engine = (args) => {
      if (String(args.path).startsWith("/v1/orders?"))
        return reply(200, { orders: [record({ order_id: 17 }), record({ order_id: 18, side: "sell" })] });
      return reply(204, null);
    };
  });

  it.each([
    ["open change", "Change Order"],
    ["open cancel", "Cancel Order"],
  ])("%s follows the trading stream after the fetch", async (opener) => {
    mount();
    await click(opener);
    await act(() => settle());
    expect(optionLabels()).toEqual(["18 — OGDC SELL 100 @ 88.30", "17 — OGDC BUY 100 @ 88.30"]);
    // The change went through: the engine streams the order's new volume and price, and a new order.
    await stream({ type: "order", order: record({ order_id: 17, qty: 40, price_ticks: 885000, state: "replaced" }), cursor: 9 });
    await stream({ type: "order", order: record({ order_id: 19, qty: 5 }), cursor: 10 });
    expect(optionLabels()).toEqual(["19 — OGDC BUY 5 @ 88.30", "18 — OGDC SELL 100 @ 88.30", "17 — OGDC BUY 40 @ 88.50"]);
    await stream({ type: "snapshot", orders: [record({ order_id: 18, side: "sell" })], cursor: 11 });
    expect(optionLabels()).toEqual(["18 — OGDC SELL 100 @ 88.30"]);
  });
});

describe("cancel order", () => {
  it("cancels the ticked orders, then the typed ones, each once", async () => {
    mount({ blotterOrders: BLOTTER });
    await click("open cancel");
    const list = screen.getByRole("group", { name: "Select orders to cancel" });
    for (const box of within(list).getAllByRole("checkbox")) fireEvent.click(box);
    type("Order number(s)", "17, 19;18");
    await click("Cancel selected");
    expect(flash()).toBe("Trading PIN is required.");
    type("Trading PIN", "9");
    await click("Cancel selected");
    expect(
      probes()
        .filter((a) => a.method === "POST")
        .map((a) => a.path),
    ).toEqual(["/v1/orders/17/cancel", "/v1/orders/18/cancel", "/v1/orders/19/cancel"]);
    expect(flash()).toBe("Cancel submitted for 3 order(s).");
  });

  it("refuses nothing to cancel", async () => {
    mount();
    await click("open cancel");
    await click("Cancel selected");
    expect(flash()).toBe("Select or enter at least one exchange order number.");
  });
});
