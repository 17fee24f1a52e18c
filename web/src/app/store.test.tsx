import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { installFakeIpc, removeFakeIpc, settle, type FakeIpc } from "../test/fakeIpc";
import { createServiceSettings, useServices, type Services } from "../services";
import { isUatActive, setUatActive } from "../uat";
import { App } from "../root/App";
import { WindowServices } from "../root/WindowServices";
import { chooseScreen, floatParam } from "./screens";
import { AppProvider, createAppStore, defaultAppState, useApp, type AppState, type AppStore } from "./store";

let fake: FakeIpc;
beforeEach(() => {
  fake = installFakeIpc("main");
  fake.on("oms_saved_server", () => null);
  fake.on("oms_session", () => ({ state: "anonymous", user: null, redirectTo: null, error: null }));
});
afterEach(() => {
  cleanup();
  removeFakeIpc();
  sessionStorage.clear();
});

/** Mounts the window's services over `store`; the returned getter reads the current ones. */
function mountServices(store: AppStore): () => Services {
  let current: Services | null = null;
  function Probe() {
    current = useServices();
    return null;
  }
  render(
    <AppProvider store={store}>
      <WindowServices settings={createServiceSettings()}>
        <Probe />
      </WindowServices>
    </AppProvider>,
  );
  return () => current!;
}

function renderCounter(store: AppStore) {
  const seen: AppState[] = [];
  function Probe() {
    seen.push(useApp().state);
    return null;
  }
  render(
    <AppProvider store={store}>
      <Probe />
    </AppProvider>,
  );
  return seen;
}

describe("the store", () => {
  it("keeps the same record, and renders nothing, when a patch changes nothing", () => {
    const store = createAppStore();
    const seen = renderCounter(store);
    const first = store.stateRef.current;
    act(() => store.patch({ marketPage: 1, selectedExchange: null, blotterOrders: first.blotterOrders }));
    expect(store.stateRef.current).toBe(first);
    expect(seen).toHaveLength(1);

    act(() => store.patch({ marketPage: 2 }));
    expect(store.stateRef.current).not.toBe(first);
    expect(store.stateRef.current.marketPage).toBe(2);
    expect(seen).toHaveLength(2);
  });

  it("patches by identity: an equal but new list is a change", () => {
    const store = createAppStore();
    const before = store.stateRef.current;
    store.patch({ blotterOrders: [] });
    expect(store.stateRef.current).not.toBe(before);
  });

  it("resetSession keeps only the server and engine URLs and turns both mode flags off", async () => {
    fake.on("pmex_logout", () => {
      throw "PMEX gateway unreachable";
    });
    const store = createAppStore();
    mountServices(store);
    store.patch({
      selectedExchange: "PMEX",
      pmexAuthenticated: true,
      user: { username: "PMEX-1" },
      serverUrl: "http://127.0.0.1:3999",
      engineUrl: "http://127.0.0.1:8999",
      marketPage: 4,
    });
    setUatActive(true);
    act(() => store.resetSession());
    await settle();
    expect(store.stateRef.current).toEqual({
      ...defaultAppState(),
      serverUrl: "http://127.0.0.1:3999",
      engineUrl: "http://127.0.0.1:8999",
    });
    expect(isUatActive()).toBe(false);
    expect(fake.calls("pmex_logout")).toHaveLength(1);

    // Not signed in to PMEX: nothing to sign out of.
    act(() => store.resetSession());
    await settle();
    expect(fake.calls("pmex_logout")).toHaveLength(1);
  });

  it("the services follow the mode: made once per mode, real again after resetSession", () => {
    const store = createAppStore();
    const services = mountServices(store);
    const first = services();
    act(() => store.patch({ marketPage: 3, serverUrl: "http://127.0.0.1:3999" }));
    expect(services()).toBe(first);
    expect(first.settings.omsServerUrl()).toBe("http://127.0.0.1:3999");
    act(() => store.patch({ demoMode: true, user: { username: "demo" } }));
    expect(services().mode).toBe("design");
    act(() => store.resetSession());
    expect(services().mode).toBe("oms");
    expect(store.stateRef.current.demoMode).toBe(false);
  });

  it("useApp outside a provider says where it belongs", () => {
    function Lost() {
      useApp();
      return null;
    }
    expect(() => render(<Lost />)).toThrow("useApp must be used inside <AppProvider>");
  });
});

describe("screen choice", () => {
  const base = defaultAppState();
  it.each([
    ["boot", { booted: false, float: null, state: base }],
    ["ghost", { booted: true, float: "tab-ghost", state: base }],
    ["float", { booted: true, float: "group", state: base }],
    ["exchange", { booted: true, float: null, state: { ...base, user: { username: "u" } } }],
    ["pmex-login", { booted: true, float: null, state: { ...base, selectedExchange: "PMEX", user: { username: "u" } } }],
    [
      "workspace",
      { booted: true, float: null, state: { ...base, selectedExchange: "PMEX", pmexAuthenticated: true, user: { username: "u" } } },
    ],
    // The PMEX account is not an OMS session, and needs none.
    ["workspace", { booted: true, float: null, state: { ...base, selectedExchange: "PMEX", pmexAuthenticated: true } }],
    ["workspace", { booted: true, float: null, state: { ...base, selectedExchange: "PSX", user: { username: "u" } } }],
    ["oms-login", { booted: true, float: null, state: { ...base, selectedExchange: "PSX" } }],
    ["oms-login", { booted: true, float: null, state: { ...base, selectedExchange: "PSX", pmexAuthenticated: true } }],
  ] as const)("shows %s", (expected, input) => {
    expect(chooseScreen(input as Parameters<typeof chooseScreen>[0])).toBe(expected);
  });

  it.each([
    ["?float=group&id=g1", "group"],
    ["?float=", null],
    ["", null],
    ["?id=g1", null],
  ])("floatParam(%j) is %j", (search, expected) => {
    expect(floatParam(search)).toBe(expected);
  });
});

describe("the page root", () => {
  it("an OMS authentication failure anywhere returns the window to the exchange selection", async () => {
    const store = createAppStore();
    store.patch({ selectedExchange: "PSX", user: { username: "1840" }, serverUrl: "http://127.0.0.1:3999" });
    fake.on("oms_request", () => ({ ok: false, status: 401, body: null, authError: "session_expired" }));
    const services = mountServices(store);
    await act(() =>
      expect(services().oms.request("GET", "/api/oms/dashboard")).rejects.toThrow(
        "Session expired (session_expired). Please log in again.",
      ),
    );
    expect(fake.calls("oms_request")[0]!.args.serverUrl).toBe("http://127.0.0.1:3999");
    expect(store.stateRef.current.user).toBeNull();
    expect(store.stateRef.current.serverUrl).toBe("http://127.0.0.1:3999");
  });

  it("one click on a venue's button is one choice", async () => {
    const store = createAppStore();
    const patches: unknown[] = [];
    const counted: AppStore = { ...store, patch: (c) => (patches.push(c), store.patch(c)) };
    render(<App store={counted} />);
    fireEvent.click(await screen.findByRole("button", { name: "Enter PSX Market" }));
    expect(patches.filter((c) => JSON.stringify(c) === '{"selectedExchange":"PSX"}')).toHaveLength(1);
  });
});
