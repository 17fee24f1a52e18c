import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { createPmexGateway } from "../services/pmexGateway";
import { PmexOrderWorkbench } from "./PmexOrderWorkbench";

interface Sent {
  method: string;
  path: string;
  body: unknown;
}

// A gateway whose answers the test releases one by one; every other call answers at once.
function gateway() {
  const sent: Sent[] = [];
  const held = new Map<string, Array<(value: unknown) => void>>();
  const holdPaths = new Set<string>();
  const invoke = async (_command: string, args: Record<string, unknown>) => {
    const call = { method: String(args.method), path: String(args.path), body: args.body };
    sent.push(call);
    const key = `${call.method} ${call.path.split("?")[0]}`;
    if (holdPaths.has(key)) {
      return new Promise((resolve) => held.set(key, [...(held.get(key) ?? []), resolve]));
    }
    if (key === "POST /orders/send") return { status: 200, body: { order: 4242 } };
    return { status: 200, body: [] };
  };
  return {
    client: createPmexGateway({ invoke, inShell: () => true }),
    sent,
    hold: (key: string) => holdPaths.add(key),
    release(key: string, body: unknown) {
      const next = held.get(key)?.shift();
      next?.({ status: 200, body });
    },
    calls: (method: string, path: string) => sent.filter((s) => s.method === method && s.path.split("?")[0] === path),
  };
}

const flush = () => act(async () => void (await vi.advanceTimersByTimeAsync(0)));

function mount(g: ReturnType<typeof gateway>, symbol = "ZINC5T-FE27", volumeSteps?: Record<string, number>) {
  const props = {
    volumeSteps,
    client: g.client,
    symbol,
    watchList: ["ZINC5T-FE27", "BRENT25-MY27"],
    quotes: {},
    positions: [],
    onClose: vi.fn(),
    onDone: vi.fn(),
  };
  return { ...render(<PmexOrderWorkbench {...props} />), props };
}

beforeEach(() => {
  vi.useFakeTimers();
  window.confirm = vi.fn(() => true);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

const placeButton = () => screen.getByRole("button", { name: /^Place / }) as HTMLButtonElement;

describe("check then place", () => {
  it("a check answer arriving after the volume changed never enables Place", async () => {
    const g = gateway();
    g.hold("POST /orders/check");
    mount(g);
    await flush();
    fireEvent.click(screen.getByText("Check order"));
    fireEvent.change(screen.getAllByLabelText("Volume")[0]!, { target: { value: "3" } });
    g.release("POST /orders/check", { preflight: { margin_required: 10, margin_free: 20 } });
    await flush();
    expect(placeButton().disabled).toBe(true);
    expect(screen.queryByText(/Order check passed/)).toBeNull();
  });

  it("Place sends exactly the checked request, with the flags, to /orders/send", async () => {
    const g = gateway();
    const { props } = mount(g);
    await flush();
    fireEvent.change(screen.getAllByLabelText("Volume")[0]!, { target: { value: "2.5" } });
    fireEvent.click(screen.getByText("Check order"));
    await flush();
    expect(placeButton().disabled).toBe(false);
    fireEvent.click(placeButton());
    await flush();
    const [check] = g.calls("POST", "/orders/check");
    const [send] = g.calls("POST", "/orders/send");
    expect(send!.body).toEqual({ ...(check!.body as object), confirmed: true, demo_acknowledged: true });
    expect(check!.body).toMatchObject({ volume: 2.5, order_type: "MARKET", price: null });
    expect(window.confirm).toHaveBeenCalledWith("Place demo BUY order for 2.5 ZINC5T-FE27?");
    expect(screen.getByText("Order accepted · ticket 4242.")).toBeTruthy();
    expect(props.onDone).toHaveBeenCalledTimes(1);
    expect(placeButton().disabled).toBe(true);
  });

  it("a one-click SELL needs no check and trades at market", async () => {
    const g = gateway();
    mount(g);
    await flush();
    fireEvent.click(screen.getByRole("button", { name: "Sell" }));
    await flush();
    expect(window.confirm).toHaveBeenCalledWith("Place demo SELL market order for 1 ZINC5T-FE27?");
    expect(g.calls("POST", "/orders/send")[0]!.body).toMatchObject({ action: "SELL", order_type: "MARKET", price: null });
    expect(g.calls("POST", "/orders/check")).toHaveLength(0);
  });
});

describe("volume", () => {
  const steps = { "ZINC5T-FE27": 0.01 };
  it.each([
    ["a negative volume", "-2", undefined, "Enter a volume above 0."],
    ["zero", "0", undefined, "Enter a volume above 0."],
    ["nothing typed", "", undefined, "Enter a volume above 0."],
    ["less than the gateway's step", "0.001", steps, "Volume must be a multiple of 0.01."],
    ["between two steps", "1.255", steps, "Volume must be a multiple of 0.01."],
  ])("%s is refused before the gateway is asked, and Place stays off", async (_name, volume, volumeSteps, text) => {
    const g = gateway();
    mount(g, "ZINC5T-FE27", volumeSteps);
    await flush();
    fireEvent.change(screen.getAllByLabelText("Volume")[0]!, { target: { value: volume } });
    fireEvent.click(screen.getByText("Check order"));
    await flush();
    expect(screen.getByRole("alert").textContent).toBe(text);
    expect(g.calls("POST", "/orders/check")).toHaveLength(0);
    expect(placeButton().disabled).toBe(true);

    fireEvent.click(screen.getByRole("button", { name: "Buy" }));
    await flush();
    expect(window.confirm).not.toHaveBeenCalled();
    expect(g.calls("POST", "/orders/send")).toHaveLength(0);
  });

  it("a whole number of steps passes, also where the decimals are not exact in binary", async () => {
    const g = gateway();
    mount(g, "ZINC5T-FE27", { "ZINC5T-FE27": 0.1 });
    await flush();
    fireEvent.change(screen.getAllByLabelText("Volume")[0]!, { target: { value: "0.3" } });
    fireEvent.click(screen.getByText("Check order"));
    await flush();
    expect(g.calls("POST", "/orders/check")[0]!.body).toMatchObject({ volume: 0.3 });
    expect(placeButton().disabled).toBe(false);
  });
});

describe("book subscription", () => {
  const subscribe = "POST /market-book/ZINC5T-FE27/subscribe";

  it("closing while the subscribe is in flight releases once it lands, and polls nothing", async () => {
    const g = gateway();
    g.hold(subscribe);
    const { unmount } = mount(g);
    await flush();
    unmount();
    g.release(subscribe, {});
    await flush();
    await act(async () => void (await vi.advanceTimersByTimeAsync(3000)));
    expect(g.calls("POST", "/market-book/ZINC5T-FE27/release")).toHaveLength(1);
    expect(g.calls("GET", "/market-book/ZINC5T-FE27")).toHaveLength(0);
  });

  it("a symbol change releases the old book once and subscribes the new one", async () => {
    const g = gateway();
    const { unmount } = mount(g);
    await flush();
    expect(g.calls("GET", "/market-book/ZINC5T-FE27")).toHaveLength(1);
    fireEvent.change(screen.getByLabelText("Symbol"), { target: { value: "BRENT25-MY27" } });
    await flush();
    await act(async () => void (await vi.advanceTimersByTimeAsync(2000)));
    unmount();
    await flush();
    expect(g.calls("POST", "/market-book/ZINC5T-FE27/release")).toHaveLength(1);
    expect(g.calls("POST", "/market-book/BRENT25-MY27/subscribe")).toHaveLength(1);
    expect(g.calls("POST", "/market-book/BRENT25-MY27/release")).toHaveLength(1);
    expect(g.calls("GET", "/market-book/ZINC5T-FE27")).toHaveLength(1);
  });

  it("a book answer for the previous symbol is dropped", async () => {
    const g = gateway();
    g.hold("GET /market-book/ZINC5T-FE27");
    mount(g);
    await flush();
    fireEvent.change(screen.getByLabelText("Symbol"), { target: { value: "BRENT25-MY27" } });
    await flush();
    g.release("GET /market-book/ZINC5T-FE27", [{ type: 1, price: 9999.5, volume: 1 }]);
    await flush();
    expect(screen.queryByText("9999.5000")).toBeNull();
  });
});

describe("live ticks", () => {
  const points = (container: HTMLElement) =>
    [...container.querySelectorAll('.pmex-tick-chart svg polyline[stroke="#1477ff"]')].map(
      (p) => p.getAttribute("points")!.split(" ").length,
    );

  it("each new quote of the contract adds one tick to both tick charts; a repeated or foreign one adds none", async () => {
    const g = gateway();
    const { container, rerender, props } = mount(g);
    await flush();
    const show = (quotes: Record<string, Record<string, unknown>>) => rerender(<PmexOrderWorkbench {...props} quotes={quotes} />);
    const first = { symbol: "ZINC5T-FE27", bid: 1.5, ask: 1.6 };
    show({ "ZINC5T-FE27": first });
    expect(container.querySelectorAll(".pmex-tick-chart svg")).toHaveLength(0);
    show({ "ZINC5T-FE27": first, "BRENT25-MY27": { symbol: "BRENT25-MY27", bid: 70, ask: 71 } });
    show({ "ZINC5T-FE27": { symbol: "ZINC5T-FE27", bid: 1.7, ask: 1.8 } });
    expect(points(container)).toEqual([2, 2]);
    show({ "ZINC5T-FE27": { symbol: "ZINC5T-FE27", bid: 1.4, ask: 1.5 } });
    expect(points(container)).toEqual([3, 3]);
  });
});
