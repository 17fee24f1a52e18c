import { act, cleanup, fireEvent, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { useApp, type AppState, type AppStore } from "../app/store";
import { removeFakeIpc } from "../test/fakeIpc";
import { FAKE_SERVER_URL, installFakeOms, type FakeOms, type Route } from "../test/fakeOms";
import { mountPanel } from "../test/panelHarness";
import { TradingPanel } from "./TradingPanel";

// Every prompt of the panel, PIN or plain, answers from one queue and is logged in order.
const prompts = vi.hoisted(() => ({ log: [] as string[], answers: [] as (string | null)[] }));
vi.mock("../services/pinPrompt", () => ({
  DEFAULT_PIN_PROMPT: "Enter Trading PIN to confirm:",
  promptTradingPin: async (text: string) => {
    prompts.log.push(`PIN ${text}`);
    return prompts.answers.length ? prompts.answers.shift()! : null;
  },
}));

const ACTIONS = "/api/oms/quillmoor/actions";
const ORDERS = [
  {
    id: "row-9",
    symbol: "LUCK",
    side: "BUY",
    orderClass: "LIMIT",
    price: 712.4,
    volume: 30,
    status: "Queued",
    exchangeOrderNo: "EX-77",
    clientOrderNo: "C-1",
    marketCode: "REG",
  },
  { id: "row-10", symbol: "ENGRO", side: "SELL", orderClass: "LIMIT", price: 301, volume: 5, status: "", orderId: "PM-5", market: "PMEX" },
];

let oms: FakeOms;
let store: AppStore;

function routes(session: unknown = { enabled: true, session: { state: "welcomed", tradeAuthorized: true }, sessionId: "S-42" }) {
  return {
    "POST /api/oms/accounts": { body: { accounts: [{ account: { accountCode: "7001", accountName: "Rafi Sec", clientCode: "CL-7" } }] } },
    "GET /api/auth/trade-session": { body: session },
    "POST /api/auth/trade-session": { body: { ok: true, state: "heartbeat" } },
    "POST /api/oms/orders/outstanding": { body: { orders: ORDERS } },
    "POST /api/oms/orders/trades": { body: { trades: [] } },
    "POST /api/oms/orders/activity": {
      body: { activity: [{ type: "order", action: "new", symbol: "LUCK", status: { code: "ok", via: "desk" }, createdAt: "t1" }] },
    },
    "POST /api/oms/orders/summary": { body: { summary: { outstanding: 2, token: "abc" } } },
    "POST /api/oms/orders/trade-out": { body: { entries: [] } },
    [`POST ${ACTIONS}`]: (req: { body: unknown }) => ({
      body: {
        receipt: {
          action: (req.body as { action: string }).action,
          routingMode: "simulated",
          commands: [{ header: "NEW", wire: `PIN=${(req.body as { pin?: string }).pin}`, rawReply: "ok", accepted: true }],
        },
      },
    }),
  };
}

async function mount(initial: Partial<AppState> = {}, session?: unknown, overrides: Record<string, Route> = {}) {
  oms = installFakeOms({ ...routes(session), ...overrides });
  store = mountPanel(<SignedIn />, { user: { username: "desk1", role: "dealer" }, ...initial });
  await flush();
}

// Like the app: the workspace, and the panel with it, goes once the session ends.
function SignedIn() {
  return useApp().selectedExchange === null ? <p>Exchange selection</p> : <TradingPanel />;
}

async function flush(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
  // The fake answers asynchronously: let chained loads finish.
  for (let i = 0; i < 3; i++) {
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
  }
}

async function click(name: string, scope: HTMLElement = document.body) {
  fireEvent.click(within(scope).getByRole("button", { name }));
  await flush();
}

const row = (orderNo: string) => document.querySelector<HTMLElement>(`tr[data-order="${orderNo}"]`)!;
const area = (name: "ticket" | "blotter") => document.querySelector(`[data-area="${name}"]`)!.textContent;
const sentActions = () => oms.requests(ACTIONS).map((r) => r.body);
const loads = () => oms.requests("/api/oms/orders/outstanding").length;

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.setItem("quillmoor.engineUrl", "/");
  prompts.log = [];
  prompts.answers = [];
  // The page's plain prompt dialogs; the test DOM has none of its own.
  window.prompt = (text?: string, initial?: string) => {
    prompts.log.push(`ASK ${text} [${initial ?? ""}]`);
    return prompts.answers.length ? prompts.answers.shift()! : null;
  };
});

afterEach(() => {
  cleanup();
  removeFakeIpc();
  localStorage.clear();
  vi.useRealTimers();
});

describe("trading desk loading", () => {
  it("sends the six load requests for the loader's account and client code and shows their data", async () => {
    await mount({ selectedSymbol: "HUBC" });
    const sent = oms.log.map((r) => [r.method, r.path, r.body]);
    expect(sent).toEqual([
      ["POST", "/api/oms/accounts", {}],
      ["GET", "/api/auth/trade-session", null],
      ["POST", "/api/oms/orders/outstanding", { clientCode: "CL-7" }],
      ["POST", "/api/oms/orders/trades", { clientCode: "CL-7" }],
      ["POST", "/api/oms/orders/activity", { clientCode: "CL-7" }],
      ["POST", "/api/oms/orders/summary", { accountCode: "7001" }],
      ["POST", "/api/oms/orders/trade-out", { accountCode: "7001", limit: 50 }],
    ]);
    expect(store.stateRef.current.selectedAccountCode).toBe("7001");
    expect(screen.getByText("Fills today").nextElementSibling!.textContent).toBe("0");
    expect(screen.getByText("Outstanding orders", { selector: ".panel-card-title" }).nextElementSibling!.textContent).toBe("2");
    expect(screen.getByText("welcomed").className).toBe("pill pill-ok");
    expect(screen.getByText("⚪ Session active — simulation (flags off)")).toBeTruthy();
    expect(screen.getByText("S-42").tagName).toBe("CODE");
    expect(row("EX-77").textContent).toContain("EX-77 / C-1");
    expect(row("EX-77").textContent).toContain("712.40");
    expect(row("PM-5").querySelector(".pill")!.textContent).toBe("—");
    expect(screen.getByPlaceholderText<HTMLInputElement>("OGDC").value).toBe("HUBC");
    // Nested values show as JSON text; secrets in answers never show.
    expect(screen.getByText('{"code":"ok","via":"desk"}')).toBeTruthy();
    expect(document.querySelector(".trading-summary")!.textContent).toBe('Summary: {"outstanding":2,"token":"•••"}');
    // Storing the loader's account does not load again.
    expect(loads()).toBe(1);
  });

  it.each([
    [
      "live session",
      { enabled: true, session: { state: "heartbeat", tradeAuthorized: true } },
      true,
      "🔴 LIVE — Exchange routed",
      [false, true, true, true],
    ],
    [
      "idle but authorised",
      { enabled: true, tradeAuthorized: true, state: "idle" },
      false,
      "⚪ Session active — simulation (flags off)",
      [false, true, true, true],
    ],
    ["enabled, not authorised", { enabled: true, tradeAuthorized: false }, true, "⚪ No live session", [true, false, false, false]],
  ])("%s: badge and which session and submit buttons are enabled", async (_name, session, liveEnabled, badge, enabled) => {
    await mount({ liveEnabled }, session);
    expect(screen.getByText(badge)).toBeTruthy();
    const buttons = ["Establish session", "Heartbeat", "Disconnect", "Submit limit"].map(
      (n) => !screen.getByRole<HTMLButtonElement>("button", { name: n }).disabled,
    );
    expect(buttons).toEqual(enabled);
  });

  it("reloads for the account picked, with that account's client code", async () => {
    const accounts = [
      { accountCode: "7001", clientCode: "CL-7" },
      { accountCode: "8002", accountName: "Second", clientCode: "CL-8" },
    ];
    await mount({}, undefined, { "POST /api/oms/accounts": { body: { accounts } } });
    fireEvent.change(screen.getByLabelText("Account"), { target: { value: "8002" } });
    await flush();
    expect(store.stateRef.current.selectedAccountCode).toBe("8002");
    expect(oms.requests("/api/oms/orders/outstanding").map((r) => r.body)).toEqual([{ clientCode: "CL-7" }, { clientCode: "CL-8" }]);
    expect(oms.requests("/api/oms/orders/summary").at(-1)!.body).toEqual({ accountCode: "8002" });
  });

  it("says so without an account, and sends nothing carrying a null account", async () => {
    await mount({}, undefined, { "POST /api/oms/accounts": { body: { accounts: [] } } });
    expect(screen.getByText("No entitled account available for trading.")).toBeTruthy();
    expect(oms.log.map((r) => r.path)).toEqual(["/api/oms/accounts"]);
  });

  it("returns to the exchange selection on an expired session, keeping the server", async () => {
    await mount({}, undefined, { "POST /api/oms/orders/outstanding": { status: 401, authError: "session_expired" } });
    expect(store.stateRef.current.selectedExchange).toBeNull();
    expect(store.stateRef.current.serverUrl).toBe(FAKE_SERVER_URL);
    expect(screen.getByText("Exchange selection")).toBeTruthy();
  });
});

describe("order actions", () => {
  // Answers in order; the prompts shown; the routed action (or none); the reload delay.
  const cases: [
    name: string,
    button: string,
    rowNo: string | null,
    answers: (string | null)[],
    shown: string[],
    sent: object | null,
    delay: number | null,
  ][] = [
    [
      "submit limit",
      "Submit limit",
      null,
      ["4321"],
      ["PIN Enter PIN to submit limit order:"],
      { action: "new_limit", confirmText: "YES", pin: "4321", marketCode: "REG" },
      1200,
    ],
    ["submit, PIN cancelled", "Submit limit", null, [null], ["PIN Enter PIN to submit limit order:"], null, null],
    [
      "amend",
      "Amend",
      "EX-77",
      ["715", "40", "4321"],
      ["ASK New limit price: [712.4]", "ASK New volume: [30]", "PIN Enter PIN to amend order:"],
      { action: "amend", oldOrderNo: "EX-77", pin: "4321", draft: expect.objectContaining({ price: 715, volume: 40 }) },
      1200,
    ],
    ["amend, price cancelled", "Amend", "EX-77", [null, "40"], ["ASK New limit price: [712.4]", "ASK New volume: [30]"], null, null],
    ["amend, volume cancelled", "Amend", "EX-77", ["715", null], ["ASK New limit price: [712.4]", "ASK New volume: [30]"], null, null],
    [
      "at market",
      "At market",
      "PM-5",
      ["4321"],
      ["PIN Enter PIN to execute at market:"],
      { action: "execute_at_market", orderNos: ["PM-5"], pin: "4321" },
      1200,
    ],
    [
      "row cancel of a PMEX order",
      "Cancel",
      "PM-5",
      ["4321"],
      ["PIN Enter PIN to cancel order:"],
      { action: "pmex_cancel", confirmText: "YES", pin: "4321", orderNos: ["PM-5"] },
      1000,
    ],
    [
      "row cancel with an empty PIN",
      "Cancel",
      "EX-77",
      [""],
      ["PIN Enter PIN to cancel order:"],
      { action: "cancel_single", confirmText: "YES", orderNos: ["EX-77"] },
      1000,
    ],
    ["row cancel, PIN cancelled", "Cancel", "EX-77", [null], ["PIN Enter PIN to cancel order:"], null, null],
    [
      "cancel all",
      "Cancel all",
      null,
      ["4321"],
      ["PIN Enter PIN to cancel all orders:"],
      { action: "cancel_all", confirmText: "YES", pin: "4321", orderNos: ["EX-77", "PM-5"] },
      1200,
    ],
    [
      "liquidate",
      "Liquidate positions",
      null,
      ["4321", "YES"],
      ["PIN Enter PIN to liquidate positions:", "ASK Type YES to confirm liquidation of all open positions: []"],
      { action: "liquidate", confirmText: "YES", pin: "4321" },
      1500,
    ],
    [
      "liquidate, lower-case yes",
      "Liquidate positions",
      null,
      ["4321", "yes"],
      ["PIN Enter PIN to liquidate positions:", "ASK Type YES to confirm liquidation of all open positions: []"],
      null,
      null,
    ],
    ["liquidate, PIN cancelled", "Liquidate positions", null, [null], ["PIN Enter PIN to liquidate positions:"], null, null],
  ];

  it.each(cases)("%s", async (_name, button, rowNo, answers, shown, sent, delay) => {
    await mount();
    prompts.answers = [...answers];
    await click(button, rowNo ? row(rowNo) : document.body);
    expect(prompts.log).toEqual(shown);
    const actions = sentActions();
    if (sent === null) {
      expect(actions).toEqual([]);
      expect(oms.log.filter((r) => r.method === "DELETE")).toEqual([]);
      return;
    }
    expect(actions).toEqual([expect.objectContaining(sent)]);
    if (!("pin" in sent)) expect(actions[0]).not.toHaveProperty("pin");
    // One reload, after the delay and not before.
    await flush(delay! - 1);
    expect(loads()).toBe(1);
    await flush(1);
    expect(loads()).toBe(2);
    await flush(5000);
    expect(loads()).toBe(2);
  });

  it.each([
    ["Submit market", null, "⚠ Trading PIN is required for live order submission.", "ticket"],
    ["Amend", "EX-77", "⚠ PIN required for amend.", "ticket"],
    ["At market", "EX-77", "⚠ PIN required for execute-at-market.", "blotter"],
    ["Cancel all", null, "⚠ PIN required to cancel all orders.", "blotter"],
    ["Liquidate positions", null, "⚠ PIN required for liquidation.", "blotter"],
  ] as const)("%s with an empty PIN sends nothing and says why", async (button, rowNo, text, where) => {
    await mount();
    prompts.answers = button === "Amend" ? ["1", "2", ""] : [""];
    await click(button, rowNo ? row(rowNo) : document.body);
    expect(sentActions()).toEqual([]);
    expect(area(where)).toBe(text);
  });

  it("cancels the selection, refusing an empty one, and checks the header box when all are selected", async () => {
    await mount();
    await click("Cancel selected");
    expect(area("blotter")).toBe("⚠ No orders selected.");
    expect(prompts.log).toEqual([]);
    fireEvent.click(screen.getByLabelText("Select all orders"));
    expect(screen.getByLabelText<HTMLInputElement>("Select all orders").checked).toBe(true);
    prompts.answers = [""];
    await click("Cancel selected");
    expect(area("blotter")).toBe("⚠ PIN required.");
    prompts.answers = ["4321"];
    await click("Cancel selected");
    expect(sentActions()).toEqual([expect.objectContaining({ action: "cancel_multi", orderNos: ["EX-77", "PM-5"], pin: "4321" })]);
  });

  it("never shows the typed PIN in a receipt, and a double click submits once", async () => {
    await mount();
    prompts.answers = ["9911", "9911"];
    const submit = screen.getByRole("button", { name: "Submit limit" });
    fireEvent.click(submit);
    fireEvent.click(submit);
    await flush();
    expect(sentActions()).toHaveLength(1);
    expect(area("ticket")).toContain("PIN=•••");
    expect(document.body.textContent).not.toContain("9911");
  });

  it("previews with whatever the prompt returned and validates through the OMS when routing fails", async () => {
    await mount();
    fireEvent.change(screen.getByPlaceholderText("OGDC"), { target: { value: " luck " } });
    fireEvent.change(screen.getByLabelText("Order type"), { target: { value: "MARKET" } });
    fireEvent.change(screen.getByLabelText("Volume"), { target: { value: "12" } });
    prompts.answers = [null];
    await click("Preview wire");
    const preview = sentActions()[0] as { pin: unknown; draft: Record<string, unknown> };
    expect(preview.pin).toBeNull();
    expect(preview.draft).toMatchObject({
      clientCode: "CL-7",
      symbol: "LUCK",
      orderClass: "MARKET",
      volume: 12,
      pinRequired: true,
      timeInForce: "DAY",
    });
    expect(preview.draft).not.toHaveProperty("price");
    expect(area("ticket")).toContain("Wire preview (not sent)");

    oms.route(`POST ${ACTIONS}`, { status: 422, body: { message: "Validation route offline" } });
    oms.route("POST /api/oms/orders/validate", {
      body: { validation: { passed: false, requiresConfirmation: true, issues: [{ code: "LOT" }] } },
    });
    prompts.answers = ["1111", "2222"];
    await click("Validate");
    expect(prompts.log.slice(-2)).toEqual(["PIN Enter PIN to preview wire:", "PIN Enter PIN to preview wire:"]);
    const direct = oms.requests("/api/oms/orders/validate")[0]!.body as Record<string, unknown>;
    expect(direct).toMatchObject({ pin: "2222", marketCode: "REG" });
    expect(area("ticket")).toContain("Validation failed — confirmation required before submit.");
    expect(area("ticket")).toContain('"code": "LOT"');
  });
});

describe("direct requests", () => {
  it("runs the session buttons and shows an OMS refusal as a failed flash", async () => {
    await mount();
    await click("Heartbeat");
    expect(oms.requests("/api/auth/trade-session").at(-2)).toMatchObject({ method: "POST", body: { action: "heartbeat" } });
    expect(document.querySelector(".flash.ok")!.textContent).toBe("Trade session heartbeat sent");
    oms.route("DELETE /api/auth/trade-session", { status: 409, body: { error: { message: "Session busy at exchange" } } });
    await click("Disconnect");
    expect(oms.log.find((r) => r.method === "DELETE")!.body).toEqual({});
    expect(document.querySelector(".flash.err")!.textContent).toBe("Session busy at exchange");
  });

  it.each([
    ["cmd 7/a", "POST /api/oms/orders/commands/cmd%207%2Fa", null],
    ["..", null, "Command id is missing or invalid."],
    [".", null, "Command id is missing or invalid."],
    ["", null, "Command id is missing or invalid."],
  ])("polls command %j safely", async (id, request, error) => {
    await mount({ lastCommandId: id });
    oms.route("POST /api/oms/orders/commands/cmd%207%2Fa", { body: { state: "acked", pin: "5555" } });
    await click(`Poll command ${id}`.trim());
    const polls = oms.log.filter((r) => r.fullPath.startsWith("/api/oms/orders/commands"));
    if (request) {
      expect(polls.map((r) => `${r.method} ${r.fullPath}`)).toEqual([request]);
      expect(polls[0]!.body).toEqual({ accountCode: "7001" });
      expect(document.querySelector(".flash.ok")!.textContent).toBe('Command: {"state":"acked","pin":"•••"}');
    } else {
      expect(polls).toEqual([]);
      expect(oms.log.some((r) => r.path.startsWith("/api/oms/orders") && r.method !== "POST")).toBe(false);
      expect(document.querySelector(".flash.err")!.textContent).toBe(error);
    }
  });

  it("refuses a row cancel whose order has no id at all instead of deleting the collection", async () => {
    await mount();
    oms.route("POST /api/oms/orders/outstanding", { body: { orders: [{ symbol: "PSO", side: "BUY", price: 1, volume: 1 }] } });
    await click("Refresh blotter");
    prompts.answers = ["4321"];
    await click("Cancel", document.querySelector<HTMLElement>('tr[data-order=""]')!);
    expect(oms.log.filter((r) => r.method === "DELETE")).toEqual([]);
    expect(sentActions()).toEqual([]);
    expect(document.querySelector(".flash.err")!.textContent).toBe("Order id is missing or invalid.");
  });
});
