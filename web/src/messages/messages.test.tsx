import { act, cleanup, fireEvent, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import { removeFakeIpc } from "../test/fakeIpc";
import { installFakeOms, type FakeOms, type Route } from "../test/fakeOms";
import { mountPanel } from "../test/panelHarness";
import { Messages } from "./Messages";
import { messageList } from "./model";

let oms: FakeOms;

const INBOX = {
  announcements: [
    {
      key: "k-1",
      id: 11,
      createdAt: "2026-12-16T08:15:42.123Z",
      category: "announcement",
      severity: "info",
      isRead: true,
      title: "Half-day Friday",
      details: "Closes 12:00.",
    },
  ],
  marginCalls: [
    { key: "k-2", createdAt: "2026-12-16T09:00:00Z", category: "margin_call", severity: "high", title: "", details: { ratio: 0.71 } },
  ],
  priceAlerts: [
    { key: "k-1", category: "price_alert", title: "duplicate of k-1" },
    { id: "al-3", createdAt: "2026-12-16T10:00:00Z", category: "price_alert", severity: "info", isRead: false, title: "PSO below 150" },
  ],
  summary: { unread: 0 },
};

async function flush() {
  for (let i = 0; i < 4; i++) await act(async () => void (await new Promise((r) => setTimeout(r, 0))));
}

async function mount(extra: Record<string, Route> = {}) {
  oms = installFakeOms({
    "POST /api/oms/messages": { body: INBOX },
    "POST /api/oms/messages/price-alerts": { body: { ok: true } },
    "POST /api/oms/messages/read-state": { body: { ok: true } },
    ...extra,
  });
  mountPanel(<Messages />);
  await flush();
}

const items = () => [...document.querySelectorAll<HTMLElement>(".msg-item")];
const flash = () => document.querySelector(".flash");

afterEach(() => {
  cleanup();
  removeFakeIpc();
});

describe("message list", () => {
  it.each([
    ["latest wins over the lists", { latest: [{ id: 1 }], announcements: [{ id: 2 }] }, [1]],
    [
      "lists joined in order, first of each identity kept",
      { priceAlerts: [{ key: "a", id: 5 }], announcements: [{ key: "a", id: 4 }], userMessages: [{ id: 6 }] },
      [4, 6],
    ],
    [
      "key before id",
      {
        announcements: [
          { key: "x", id: 1 },
          { key: "y", id: 1 },
        ],
      },
      [1, 1],
    ],
  ])("%s", (_name, answer, ids) => {
    expect(messageList(answer).map((m) => m.id)).toEqual(ids);
  });
});

describe("Messages panel", () => {
  it("shows each message once with its meta line and the buttons it needs", async () => {
    await mount();
    expect(oms.log.map((r) => [r.method, r.path, r.body])).toEqual([["POST", "/api/oms/messages", {}]]);
    expect(screen.getByText("Unread: 0 / 3")).toBeTruthy();
    expect(items()).toHaveLength(3);
    const [read, margin, alert] = items();
    expect(read!.querySelector(".msg-meta")!.textContent).toBe("2026-12-16T08:15:42 · announcement · info");
    expect(within(read!).queryByRole("button", { name: "Mark read" })).toBeNull();
    expect(margin!.querySelector(".msg-meta")!.textContent).toBe("2026-12-16T09:00:00 · margin_call · high · unread");
    expect(margin!.querySelector("b")!.textContent).toBe("—");
    expect(within(margin!).getByText('{"ratio":0.71}')).toBeTruthy();
    expect(within(alert!).getByRole("button", { name: "Disable alert" })).toBeTruthy();
  });

  it.each([
    ["Mark read", 1, "/api/oms/messages/read-state", { patch: { messageKey: "k-2", read: true } }, "Marked read"],
    ["Disable alert", 2, "/api/oms/messages/price-alerts", { action: "disable", alertId: "al-3" }, "Alert disabled"],
  ])("%s posts the message's identity and reloads with a flash", async (button, index, path, body, text) => {
    await mount();
    fireEvent.click(within(items()[index]!).getByRole("button", { name: button }));
    await flush();
    expect(oms.requests(path).map((r) => r.body)).toEqual([body]);
    expect(flash()!.textContent).toBe(text);
    expect(oms.requests("/api/oms/messages").filter((r) => r.path === "/api/oms/messages")).toHaveLength(2);
  });

  it("creates an alert with the trimmed symbol and no empty note, keeps the form, and shows a refusal", async () => {
    await mount();
    fireEvent.change(screen.getByPlaceholderText("OGDC"), { target: { value: "  PSO " } });
    fireEvent.change(screen.getByLabelText("Condition"), { target: { value: "below" } });
    fireEvent.change(screen.getByLabelText("Target"), { target: { value: "149.5" } });
    fireEvent.click(screen.getByRole("button", { name: "Create" }));
    await flush();
    expect(oms.requests("/api/oms/messages/price-alerts")[0]!.body).toEqual({
      action: "create",
      input: { symbol: "PSO", condition: "below", targetPrice: 149.5 },
    });
    expect(flash()!.textContent).toBe("Price alert created");
    expect(screen.getByPlaceholderText<HTMLInputElement>("OGDC").value).toBe("  PSO ");

    oms.route("POST /api/oms/messages/price-alerts", { status: 400, body: { message: "Alert limit reached" } });
    fireEvent.click(screen.getByRole("button", { name: "Create" }));
    await flush();
    expect(flash()!.className).toBe("flash err");
    expect(flash()!.textContent).toBe("Alert limit reached");
  });

  it("shows a load failure alone", async () => {
    await mount({ "POST /api/oms/messages": { status: 502, body: { error: "Inbox unavailable" } } });
    expect(screen.getByText("Inbox unavailable").className).toBe("error");
    expect(items()).toHaveLength(0);
  });
});
