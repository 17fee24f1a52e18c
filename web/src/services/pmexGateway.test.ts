import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { BAD_SYMBOL_TEXT, BAD_TICKET_TEXT, createPmexGateway, pmexErrorText, type PmexGateway, type PmexOrderRequest } from "./pmexGateway";

interface Call {
  command: string;
  args: Record<string, unknown>;
}

function shellClient(answer: (call: Call) => unknown = () => ({ status: 200, body: { ok: 1 } })) {
  const calls: Call[] = [];
  const invoke = vi.fn(async (command: string, args: Record<string, unknown>) => {
    const call = { command, args };
    calls.push(call);
    return answer(call);
  });
  return { client: createPmexGateway({ invoke, inShell: () => true }), calls };
}

const order: PmexOrderRequest = {
  symbol: "CRUDE10-OC26",
  action: "BUY",
  order_type: "MARKET",
  volume: 1,
  price: null,
  stop_limit: null,
  sl: null,
  tp: null,
  deviation: 20,
  magic: 10001,
  comment: "Quill Moor PMEX",
  type_time: "GTC",
  type_filling: "RETURN",
};

describe("gateway paths and queries", () => {
  const cases: Array<[string, (c: PmexGateway) => Promise<unknown>, string, string]> = [
    ["dashboard", (c) => c.pmexDashboard(), "GET", "/dashboard"],
    ["symbols, defaults", (c) => c.pmexSymbols(), "GET", "/symbols?limit=1000&offset=0"],
    [
      "symbols, filters",
      (c) => c.pmexSymbols("gold & co", "PMEX\\Metals", 5000, 10),
      "GET",
      "/symbols?limit=5000&offset=10&search=gold+%26+co&group=PMEX%5CMetals",
    ],
    ["tick, encoded symbol", (c) => c.pmexTick("GO/10 OZ?#"), "GET", "/market/tick/GO%2F10%20OZ%3F%23"],
    ["rates", (c) => c.pmexRates("CRUDE10-OC26", "M5", 120, 0), "GET", "/market/rates/CRUDE10-OC26?timeframe=M5&count=120&position=0"],
    ["ticks", (c) => c.pmexTicks("A/B", 300), "GET", "/market/ticks/A%2FB?count=300&mode=ALL"],
    ["book", (c) => c.pmexBook("../x"), "GET", "/market-book/..%2Fx"],
    ["book subscribe", (c) => c.pmexBookSubscribe("X"), "POST", "/market-book/X/subscribe"],
    ["book release", (c) => c.pmexBookRelease("X"), "POST", "/market-book/X/release"],
    ["orders, no filters", (c) => c.pmexOrders(), "GET", "/orders?"],
    ["orders, both filters", (c) => c.pmexOrders("GOLD", "*Metals*"), "GET", "/orders?symbol=GOLD&group=*Metals*"],
    ["positions, group only", (c) => c.pmexPositions("", "G"), "GET", "/positions?group=G"],
    ["history orders, none", (c) => c.pmexHistoryOrders(), "GET", "/history/orders?"],
    [
      "history deals, filters in order",
      (c) => c.pmexHistoryDeals({ position: 7, start: "2026-12-01", ticket: "", end: 99 }),
      "GET",
      "/history/deals?start=2026-12-01&end=99&position=7",
    ],
    ["cancel, encoded ticket", (c) => c.pmexCancelOrder("12 3"), "DELETE", "/orders/12%203"],
    ["close", (c) => c.pmexClosePosition(555001), "POST", "/positions/555001/close"],
    ["leading slash added", (c) => c.pmexRequest("dashboard"), "GET", "/dashboard"],
  ];
  it.each(cases)("%s", async (_name, call, method, path) => {
    const { client, calls } = shellClient();
    await call(client);
    expect(calls).toHaveLength(1);
    expect(calls[0]).toMatchObject({ command: "pmex_request", args: { method, path } });
  });
});

describe("request bodies and order flags", () => {
  const flags = { confirmed: true, demo_acknowledged: true };
  const cases: Array<[string, (c: PmexGateway) => Promise<unknown>, unknown]> = [
    ["check carries no flags", (c) => c.pmexCheckOrder(order), order],
    ["send", (c) => c.pmexSendOrder(order), { ...order, ...flags }],
    [
      "pending",
      (c) => c.pmexPlacePending({ ...order, order_type: "BUY_LIMIT", price: 10 }),
      { ...order, order_type: "BUY_LIMIT", price: 10, ...flags },
    ],
    ["cancel defaults", (c) => c.pmexCancelOrder(9), { comment: "Pennick remove", ...flags }],
    ["close defaults", (c) => c.pmexClosePosition(9), { volume: null, deviation: 20, comment: "Pennick close", ...flags }],
    ["close partial", (c) => c.pmexClosePosition(9, 0.5, 5, "part"), { volume: 0.5, deviation: 5, comment: "part", ...flags }],
    ["select", (c) => c.pmexSelectSymbol("GOLD"), { symbol: "GOLD", enable: true }],
    ["batch", (c) => c.pmexTicksBatch(["A", "B"]), { symbols: ["A", "B"] }],
    ["book subscribe", (c) => c.pmexBookSubscribe("A"), {}],
    ["GET has none", (c) => c.pmexDashboard(), null],
    ["empty body text is none", (c) => c.pmexRequest("/x", { method: "post", body: "" }), null],
  ];
  it.each(cases)("%s", async (_name, call, body) => {
    const { client, calls } = shellClient();
    await call(client);
    expect(calls[0]!.args.body).toEqual(body);
  });

  it("resolves with the answer's body", async () => {
    const { client } = shellClient(() => ({ status: 200, body: [{ ticket: 1 }] }));
    await expect(client.pmexPositions()).resolves.toEqual([{ ticket: 1 }]);
  });
});

describe("tickets that are no ticket", () => {
  it.each(["", "—", ".", "..", "  ", null, undefined])("%j refuses close and cancel, sends nothing", async (ticket) => {
    const { client, calls } = shellClient();
    await expect(client.pmexClosePosition(ticket)).rejects.toThrow(BAD_TICKET_TEXT);
    await expect(client.pmexCancelOrder(ticket)).rejects.toThrow(BAD_TICKET_TEXT);
    expect(calls).toHaveLength(0);
  });
});

describe("symbols that would leave the path", () => {
  const calls: Array<[string, (c: PmexGateway, symbol: string) => Promise<unknown>]> = [
    ["tick", (c, s) => c.pmexTick(s)],
    ["rates", (c, s) => c.pmexRates(s)],
    ["ticks", (c, s) => c.pmexTicks(s)],
    ["book", (c, s) => c.pmexBook(s)],
    ["book subscribe", (c, s) => c.pmexBookSubscribe(s)],
    ["book release", (c, s) => c.pmexBookRelease(s)],
  ];
  it.each(calls)("%s refuses . and .., sends nothing", async (_name, call) => {
    const { client, calls: sent } = shellClient();
    for (const symbol of [".", ".."]) await expect(call(client, symbol)).rejects.toThrow(BAD_SYMBOL_TEXT);
    expect(sent).toHaveLength(0);
    await call(client, "...");
    expect(sent).toHaveLength(1);
  });
});

describe("pmexErrorText", () => {
  const cases: Array<[string, unknown, string]> = [
    ["error text wins", { error: "market closed", detail: "x" }, "market closed"],
    ["empty error text still wins", { error: "", message: "m" }, ""],
    ["error.message", { error: { message: "no money", code: 3 } }, "no money"],
    ["detail.message", { detail: { message: "bad volume" } }, "bad volume"],
    ["detail text", { detail: "Invalid account" }, "Invalid account"],
    [
      "detail list as JSON",
      { detail: [{ loc: ["body", "volume"], msg: "field required" }] },
      '[{"loc":["body","volume"],"msg":"field required"}]',
    ],
    ["detail record without message as JSON", { detail: { code: 10019 } }, '{"code":10019}'],
    ["error record without message skips to message", { error: { code: 1 }, message: "m" }, "m"],
    ["message", { message: "<html>down</html>" }, "<html>down</html>"],
    ["empty members fall through", { detail: "", message: "" }, "PMEX request failed with HTTP 503"],
    ["null body", null, "PMEX request failed with HTTP 503"],
    ["list body", [1, 2], "PMEX request failed with HTTP 503"],
  ];
  it.each(cases)("%s", (_name, body, text) => {
    expect(pmexErrorText(body, 503)).toBe(text);
  });
});

describe("outside the shell", () => {
  function browserClient(status: number, text: string) {
    const fetchMock = vi.fn(async (_url: string, _init?: RequestInit) => new Response(text, { status }));
    const client = createPmexGateway({ invoke: vi.fn(), inShell: () => false, fetch: fetchMock as unknown as typeof fetch });
    return { client, fetchMock };
  }

  it.each([
    [500, "", "PMEX request failed with HTTP 500"],
    [502, "Bad gateway", "Bad gateway"],
    [422, '{"detail":[{"msg":"bad"}]}', '[{"msg":"bad"}]'],
  ])("status %i with body %j fails with %j", async (status, text, message) => {
    const { client } = browserClient(status, text);
    await expect(client.pmexRequest("/x", { method: "POST", body: "{}" })).rejects.toThrow(message);
  });

  it("an empty success body is null; headers and URL as sent", async () => {
    const { client, fetchMock } = browserClient(200, "");
    client.setPmexApiUrl(" http://127.0.0.1:9/pmex/ ");
    await expect(client.pmexRequest("health", { method: "POST", body: "{}", headers: { "X-A": "1" } })).resolves.toBeNull();
    const [url, init] = fetchMock.mock.calls[0]!;
    expect(url).toBe("http://127.0.0.1:9/pmex/health");
    expect(init?.headers).toEqual({ Accept: "application/json", "Content-Type": "application/json", "X-A": "1" });
  });

  it("the sign-in answer arrives without its token", async () => {
    const { client, fetchMock } = browserClient(200, '{"token":"t-1","authenticated":false,"login":5}');
    await expect(client.pmexLogin({ account: "5", password: "p" })).resolves.toEqual({ authenticated: true, login: 5 });
    expect(JSON.parse(String(fetchMock.mock.calls[0]![1]?.body))).toEqual({ account: 5, password: "p", server: "PMEX-Demo" });
  });

  it("a sign-in answer without a token is refused", async () => {
    const { client } = browserClient(200, '{"authenticated":true}');
    await expect(client.pmexLogin({ account: 5, password: "p" })).rejects.toThrow("did not contain a session token");
  });
});

describe("base URL", () => {
  it.each([
    ["http://h:8080/pmex//", "http://h:8080/pmex/"],
    ["  http://h:1/p  ", "http://h:1/p"],
    ["", "http://127.0.0.1:8080/pmex"],
    ["   ", "http://127.0.0.1:8080/pmex"],
  ])("%j gives %j and reaches the next call", async (typed, stored) => {
    const { client, calls } = shellClient();
    client.setPmexApiUrl(typed);
    expect(client.getPmexApiUrl()).toBe(stored);
    await client.pmexHealth();
    expect(calls[0]).toEqual({ command: "pmex_health", args: { baseUrl: stored } });
  });
});

describe("retries", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function failing(texts: string[]) {
    const times: number[] = [];
    const { client, calls } = shellClient(() => {
      times.push(Date.now());
      const text = texts.shift();
      if (text !== undefined) throw new Error(text);
      return { status: 200, body: "done" };
    });
    return { client, calls, times };
  }
  const TIMED_OUT = "PMEX gateway request failed: operation timed out after 45000 milliseconds";

  it("a GET that timed out twice resolves after 700 and 1,400 ms", async () => {
    const { client, times } = failing([TIMED_OUT, "PMEX_GATEWAY_UNAVAILABLE"]);
    const result = client.pmexDashboard();
    await vi.advanceTimersByTimeAsync(699);
    expect(times).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(times).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1399);
    expect(times).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1);
    await expect(result).resolves.toBe("done");
    expect(times.map((t) => t - times[0]!)).toEqual([0, 700, 2100]);
  });

  it("a third retryable failure is passed on", async () => {
    const { client, calls } = failing(["Gateway unavailable", "pmex_gateway_timeout", TIMED_OUT]);
    const result = client.pmexPositions();
    const seen = expect(result).rejects.toThrow(TIMED_OUT);
    await vi.advanceTimersByTimeAsync(5000);
    await seen;
    expect(calls).toHaveLength(3);
  });

  it.each([
    ["a POST with a retryable text", (c: PmexGateway) => c.pmexSendOrder(order), TIMED_OUT],
    ["a GET with another text", (c: PmexGateway) => c.pmexDashboard(), "PMEX session is not authenticated"],
    ["the health check", (c: PmexGateway) => c.pmexHealth(), TIMED_OUT],
    ["the sign-in", (c: PmexGateway) => c.pmexLogin({ account: 1, password: "p" }), TIMED_OUT],
  ])("%s is not retried", async (_name, call, text) => {
    const { client, calls } = failing([text, text, text]);
    const seen = expect(call(client)).rejects.toThrow(text);
    await vi.advanceTimersByTimeAsync(5000);
    await seen;
    expect(calls).toHaveLength(1);
  });
});
