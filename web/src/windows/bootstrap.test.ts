import { afterEach, describe, expect, it, vi } from "vitest";

import type { ClientUser } from "../app/store";
import { recordKey } from "../workspace/records";
import { bootstrapFloat } from "./bootstrap";

const signedIn: ClientUser = {
  id: "u-7",
  username: "alice",
  displayName: "AL-7",
  role: "client",
  accountCodes: ["1840"],
  permissions: [],
};

function servicesAnswering(user: ClientUser) {
  return {
    invoke: vi.fn(async () => ({ state: "authenticated", user, redirectTo: null, error: null })),
    settings: { setOmsServerUrl: vi.fn(), setEngineUrl: vi.fn() },
  } as unknown as Parameters<typeof bootstrapFloat>[2];
}

afterEach(() => localStorage.clear());

describe("an order window's session check", () => {
  it.each([
    ["the same user, named by the server", { ...signedIn, displayName: "alice" }, "AL-7"],
    ["another user", { ...signedIn, id: "u-9", username: "bob", displayName: "bob" }, "bob"],
  ])("with %s keeps the name the session shows only for that user", async (_case, checked, shown) => {
    localStorage.setItem(
      recordKey("order-ticket"),
      JSON.stringify({ kind: "order-ticket", serverUrl: "http://127.0.0.1:9", user: signedIn }),
    );
    const outcome = await bootstrapFloat("order-ticket", "order-ticket", servicesAnswering(checked));
    expect("state" in outcome && outcome.state.user?.displayName).toBe(shown);
  });
});
