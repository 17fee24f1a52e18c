import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import { createAppStore, type AppStore } from "../app/store";
import { removeFakeIpc } from "../test/fakeIpc";
import { installFakeOms, type FakeOms, type Route } from "../test/fakeOms";
import { SIGNED_IN } from "../test/panelHarness";
import { Providers } from "../test/services";
import { displayUrl } from "./model";
import { Settings } from "./Settings";

let oms: FakeOms;
let store: AppStore;
const SERVER = "https://ops:hunter2@127.0.0.1:8443/base";

async function flush() {
  for (let i = 0; i < 5; i++) await act(async () => void (await new Promise((r) => setTimeout(r, 0))));
}

async function mount(
  extra: Record<string, Route> = {},
  health: unknown = { ok: true, environment: "uat-2", liveMutationEnabled: true, tradeSessionMode: "live" },
) {
  oms = installFakeOms({
    "POST /api/oms/workspace-preferences": { body: { workspace: { selectedAccountCode: "3302", density: "dense" } } },
    "POST /api/oms/accounts": { body: { accounts: [{ accountCode: "3301", accountName: "Main" }, { accountCode: "3302" }] } },
    "POST /api/auth/change-password": { body: { ok: true } },
    "POST /api/auth/change-pin": { body: { ok: true } },
    ...extra,
  });
  oms.ipc.on("oms_health", () => {
    if (health instanceof Error) throw health;
    return health;
  });
  // The window's own services, whose OMS address follows the app state as in the app.
  store = createAppStore({ ...SIGNED_IN, serverUrl: SERVER, user: { username: "nadia", role: "client", permissions: [] } });
  render(
    <Providers store={store}>
      <Settings />
    </Providers>,
  );
  await flush();
}

const flash = () => document.querySelector(".flash")!;
const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
const card = (title: string) => screen.getByText(title).parentElement!.textContent!.slice(title.length);

afterEach(() => {
  cleanup();
  removeFakeIpc();
});

describe("server URL as shown", () => {
  it.each([
    ["https://ops:hunter2@127.0.0.1:8443/x?a=b", "https://127.0.0.1:8443/x?a=b"],
    ["http://ops@127.0.0.1:3000", "http://127.0.0.1:3000"],
    ["http://127.0.0.1:3000/a@b", "http://127.0.0.1:3000/a@b"],
    ["127.0.0.1:3000", "127.0.0.1:3000"],
  ])("%s", (url, shown) => {
    expect(displayUrl(url)).toBe(shown);
  });
});

describe("Settings panel", () => {
  it("loads preferences, accounts and health on the one server URL and fills the form", async () => {
    await mount();
    expect(oms.log.map((r) => [r.path, r.body])).toEqual([
      ["/api/oms/workspace-preferences", {}],
      ["/api/oms/accounts", {}],
    ]);
    const health = oms.ipc.calls("oms_health");
    expect(health.map((m) => m.args.serverUrl)).toEqual([oms.log[0]!.serverUrl]);
    expect(screen.getByText(/^OMS: /).textContent).toBe("OMS: https://127.0.0.1:8443/base · nadia (client)");
    expect(document.body.textContent).not.toContain("hunter2");
    expect(screen.getByText("Permissions: from session")).toBeTruthy();
    expect([card("Live mutations"), card("Trade session mode"), card("OMS environment")]).toEqual(["🔴 ENABLED", "live", "uat-2"]);
    expect(screen.getByLabelText<HTMLSelectElement>("Selected account").value).toBe("3302");
    expect([...screen.getByLabelText<HTMLSelectElement>("Selected account").options].map((o) => o.text)).toEqual(["Main", "3302"]);
    expect(screen.getByLabelText<HTMLSelectElement>("Default market").value).toBe("REG");
    expect(screen.getByLabelText<HTMLSelectElement>("Density").value).toBe("comfortable");
  });

  it("saves the preferences as a patch and makes the chosen account the app's", async () => {
    await mount();
    fireEvent.change(screen.getByLabelText("Selected account"), { target: { value: "3301" } });
    fireEvent.change(screen.getByLabelText("Density"), { target: { value: "compact" } });
    fireEvent.click(screen.getByRole("button", { name: "Save prefs" }));
    await flush();
    expect(oms.requests("/api/oms/workspace-preferences")[1]!.body).toEqual({
      patch: { selectedAccountCode: "3301", defaultMarketCode: "REG", density: "compact" },
    });
    expect(store.stateRef.current.selectedAccountCode).toBe("3301");
    expect(flash().textContent).toBe("Preferences saved");
    // The form is refilled from what the server now says.
    expect(screen.getByLabelText<HTMLSelectElement>("Density").value).toBe("comfortable");
  });

  it("keeps a refused password change typed and never shows the typed secret", async () => {
    await mount({ "POST /api/auth/change-password": { body: { ok: false, error: { message: "Password Zx9-new-pw is too common" } } } });
    type("Current", "old-pw");
    type("New", "Zx9-new-pw");
    type("Confirm", "Zx9-new-pw");
    fireEvent.click(screen.getByRole("button", { name: "Update password" }));
    await flush();
    expect(oms.requests("/api/auth/change-password")[0]!.body).toEqual({
      username: "nadia",
      currentPassword: "old-pw",
      newPassword: "Zx9-new-pw",
      confirmPassword: "Zx9-new-pw",
    });
    expect(flash().className).toBe("flash err");
    expect(flash().textContent).toBe("Password ••• is too common");
    expect(screen.getByLabelText<HTMLInputElement>("New").value).toBe("Zx9-new-pw");
  });

  it("changes the PIN and clears its form", async () => {
    await mount();
    type("Password", "pw");
    type("Current PIN", "1111");
    type("New PIN", "2222");
    type("Confirm PIN", "2223");
    fireEvent.click(screen.getByRole("button", { name: "Update PIN" }));
    await flush();
    expect(oms.requests("/api/auth/change-pin")[0]!.body).toEqual({
      username: "nadia",
      password: "pw",
      currentPin: "1111",
      newPin: "2222",
      confirmPin: "2223",
    });
    expect(flash().textContent).toBe("PIN updated");
    expect(screen.getByLabelText<HTMLInputElement>("New PIN").value).toBe("");
  });

  // Only a health answer that says so shows a live-mutation state; silence is not "Disabled".
  it.each([
    ["a failed check", new Error("OMS unreachable"), ["—", "—", "—"]],
    ["an answer without the flag", { ok: true, environment: "prod" }, ["—", "—", "prod"]],
    ["a null flag", { ok: true, liveMutationEnabled: null }, ["—", "—", "—"]],
    ["a flag that is not a boolean", { ok: true, liveMutationEnabled: "true" }, ["—", "—", "—"]],
    ["a false flag", { ok: true, liveMutationEnabled: false, tradeSessionMode: "sim" }, ["⚪ Disabled", "sim", "—"]],
  ])("status cards after %s", async (_name, health, cards) => {
    await mount({}, health);
    expect([card("Live mutations"), card("Trade session mode"), card("OMS environment")]).toEqual(cards);
    expect(document.body.textContent).not.toContain("OMS unreachable");
  });

  it("shows only the load note when the preferences cannot be read", async () => {
    await mount({ "POST /api/oms/workspace-preferences": { status: 500, body: { message: "Preferences store down" } } });
    expect(screen.getByText("Preferences store down").className).toBe("error");
    expect(screen.queryByRole("button", { name: "Save prefs" })).toBeNull();
  });
});
