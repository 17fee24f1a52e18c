// @vitest-environment node
// The sign-in screens and the workspace frame in a real browser against a fake bridge.
import { mkdir } from "node:fs/promises";

import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";

// Each case drives a real browser.
vi.setConfig({ testTimeout: 30_000 });

import type { Answer } from "./fakeBridge";
import { atExchangeSelection, openPage, startHarness, toOmsLogin, type Harness, type OpenPage } from "./harness";

const SHOTS = "/tmp/shots";
const SERVER = "http://127.0.0.1:3999";
const ENGINE = "http://127.0.0.1:8999";

let h: Harness;
beforeAll(async () => {
  h = await startHarness();
  await mkdir(SHOTS, { recursive: true });
}, 120_000);
afterAll(async () => {
  await h?.close();
});

const LOGIN_OK = {
  ok: true,
  user: { id: "sub-1840", username: "1840", displayName: "Ayesha Khan", role: "client", accountCodes: [], permissions: [] },
  redirectTo: "/oms/dashboard",
  error: null,
  errorCode: null,
  csrf: "csrf-token",
  accounts: ["1840", "1841"],
  permissions: ["view", "order_entry"],
  sessionId: "sess-42",
  subject: "sub-1840",
  engineExpiry: 1_900_000_000,
};

function probe(status: number, body: unknown): Answer {
  return { value: { ok: status >= 200 && status < 300, status, body, authError: null } };
}

const ENGINE_UP: Record<string, Answer> = {
  "engine_probe GET /health": probe(200, { status: "ok" }),
  "engine_probe GET /ready": probe(200, { ready: true, tgw: "logged_on", mdgw: "logged_on" }),
  "engine_probe GET /v1/trading-status": probe(200, { permission: true, tradable: true }),
};

/** The commands of the session; the workspace saving its layout meanwhile is no concern here. */
async function sessionCommands(p: OpenPage, from = 0) {
  return (await p.commands()).slice(from).filter((c) => !c.cmd.startsWith("workspace_"));
}

// The sign-out's own stream and session calls, in order. Once the session is reset the
// workspace's trading hook stops its stream too; that last stop is the hook's, not the sign-out's.
function signOutOrder(sent: { cmd: string }[]): string[] {
  const names = sent.map((c) => c.cmd).filter((n) => ["trading_ws_stop", "oms_sse_stop", "oms_logout"].includes(n));
  if (names.length > 1 && names.at(-1) === "trading_ws_stop") names.pop();
  return names;
}

async function fill(p: OpenPage, label: string, value: string) {
  await p.page.getByLabel(label, { exact: true }).fill(value);
}

async function signedIn(answers: Record<string, Answer> = {}): Promise<OpenPage> {
  const p = await openPage(h, { oms_login: { value: LOGIN_OK }, ...ENGINE_UP, ...answers });
  await toOmsLogin(p);
  await fill(p, "NestJS login URL", SERVER);
  await fill(p, "Runtime engine URL", ENGINE);
  await fill(p, "Username", " 1840 ");
  await fill(p, "Password", "s3cret pass");
  await p.page.getByRole("button", { name: "Log in" }).click();
  await p.page.locator("#workspace-screen").waitFor();
  return p;
}

describe("boot", () => {
  it("checks the saved server and ends at the exchange selection", async () => {
    const p = await openPage(h, {
      oms_saved_server: { value: SERVER, hold: "saved" },
    });
    await p.page.getByText("Loading Quillmoor…").waitFor();
    await p.release("saved");
    await atExchangeSelection(p);
    expect(await p.commands()).toEqual([
      { cmd: "oms_saved_server", args: {} },
      { cmd: "oms_session", args: { serverUrl: SERVER } },
    ]);
    await p.page.getByRole("button", { name: "Enter PSX Market" }).click();
    expect(await p.page.getByLabel("NestJS login URL").inputValue()).toBe(SERVER);
    await p.page.screenshot({ path: `${SHOTS}/oms-sign-in.png` });
    expect(p.errors).toEqual([]);
    await p.close();
  });

  it("ends quietly at the exchange selection when the check is refused", async () => {
    const p = await openPage(h, {
      oms_saved_server: { value: SERVER },
      oms_session: { reject: "OMS session check failed (GET /api/auth/session): connection refused" },
    });
    await atExchangeSelection(p);
    await p.page.getByRole("button", { name: "Enter PSX Market" }).click();
    await p.page.locator("#login-form").waitFor();
    expect(await p.page.locator(".qm-login-error").count()).toBe(0);
    await p.close();
  });

  it("a restored session shows the exchange selection first, then goes straight to the workspace", async () => {
    const p = await openPage(h, {
      oms_saved_server: { value: SERVER },
      oms_session: { value: { state: "authenticated", user: { username: "1840", displayName: "Ayesha Khan", accountCodes: ["1840"] } } },
    });
    await atExchangeSelection(p);
    await p.page.getByRole("button", { name: "Enter PSX Market" }).click();
    await p.page.locator("#workspace-screen").waitFor();
    // The workspace's engine poll follows at once; with no engine answering, its banner says so.
    await expect.poll(() => p.page.locator("#sim-banner").textContent()).toBe("Trading status unavailable");
    expect(await p.page.locator("#user-name").textContent()).toBe("Ayesha Khan");
    await p.close();
  });

  it("an undocked window skips the boot, an empty float parameter does not", async () => {
    const floating = await openPage(h, {}, { query: "?float=group&id=g1" });
    // Without its record the window says so instead of starting.
    await floating.page.getByText("This floating window has no session data. Close it and undock again.").waitFor();
    expect(await floating.names()).toEqual([]);
    await floating.close();

    const plain = await openPage(h, {}, { query: "?float=" });
    await atExchangeSelection(plain);
    expect(await plain.names()).toEqual(["oms_saved_server", "oms_session"]);
    await plain.close();
  });
});

describe("exchange selection", () => {
  it("shows both venues and leads to their sign-in screens and back", async () => {
    const p = await openPage(h);
    await atExchangeSelection(p);
    const screen = p.page.locator("#exchange-selection-screen");
    for (const text of [
      "VELMORA QUILLMOOR",
      "Select Market Exchange",
      "Pakistan Stock Exchange",
      "Pakistan Mercantile Exchange",
      "✓ FIX Protocol TGW/MDGW",
      "✓ Sector Pip & Matrix",
      "Velmora Securities Limited · Enterprise Trading Suite v2.4",
    ]) {
      expect(await screen.getByText(text, { exact: true }).count()).toBe(1);
    }
    await p.page.screenshot({ path: `${SHOTS}/exchange-selection.png` });

    // A click on the card itself (not its button) chooses too.
    await p.page.locator('[data-exchange="PMEX"] .qm-exchange-desc').click();
    await p.page.locator("#pmex-login-screen").waitFor();
    await p.page.getByRole("button", { name: "Switch Market" }).click();
    await p.page.getByRole("button", { name: "Enter PSX Market" }).click();
    expect(await p.page.locator(".qm-market-pill").textContent()).toBe("● PSX MARKET");
    expect(await p.page.locator(".qm-login-brand").textContent()).toBe("VELMORA QUILLMOOR (PSX)");
    await p.page.getByRole("button", { name: "Switch Market" }).click();
    await atExchangeSelection(p);
    await p.close();
  });
});

describe("OMS sign-in", () => {
  it("refuses an empty server URL without calling anything", async () => {
    const p = await openPage(h);
    await toOmsLogin(p);
    await p.page.getByRole("button", { name: "Log in" }).click();
    await p.page.getByText("Enter the NestJS server URL (e.g. http://192.168.1.20:3000)").waitFor();
    // The boot's session check, then the form readying the HTTP stack: nothing is sent.
    expect(await p.names()).toEqual(["oms_saved_server", "oms_session", "network_prepare"]);
    await p.close();
  });

  it.each([
    [
      "a refusal in the result",
      { value: { ok: false, user: null, redirectTo: null, error: "Invalid username or password", errorCode: "invalid_credentials" } },
      "Invalid username or password",
    ],
    ["a refusal without text", { value: { ok: false, user: null, redirectTo: null, error: null, errorCode: null } }, "Login failed"],
    [
      "a rejected command",
      { reject: "OMS server URL must begin with http:// or https://" },
      "OMS server URL must begin with http:// or https://",
    ],
  ] as [string, Answer, string][])("shows %s under the form and keeps the fields", async (_name, answer, text) => {
    const p = await openPage(h, { oms_login: answer });
    await toOmsLogin(p);
    await fill(p, "NestJS login URL", SERVER);
    await fill(p, "Username", "1840");
    await fill(p, "Password", "wrong");
    await p.page.getByRole("button", { name: "Log in" }).click();
    expect(await p.page.getByRole("alert").textContent()).toBe(text);
    expect(await p.page.getByLabel("Password").inputValue()).toBe("wrong");
    expect(await p.page.getByLabel("Username").inputValue()).toBe("1840");
    await p.close();
  });

  it("signs in with the trimmed user name and the password as typed, which stays out of storage", async () => {
    const p = await signedIn();
    const login = (await p.commands()).find((c) => c.cmd === "oms_login");
    expect(login?.args).toEqual({ serverUrl: SERVER, username: "1840", password: "s3cret pass", pin: null });
    // The session's accounts fill the user's empty list; the first one is selected.
    expect(await p.page.locator("#user-name").textContent()).toBe("Ayesha Khan");
    expect(await p.page.locator("#user-role").textContent()).toBe("client");
    await expect.poll(() => p.page.locator("#sim-banner").textContent()).toBe("Trading enabled — orders go to the runtime engine");
    const probe = (await p.commands()).find((c) => c.cmd === "engine_probe" && c.args.path === "/v1/trading-status");
    expect(probe?.args).toMatchObject({ serverUrl: ENGINE, method: "GET", auth: "session" });
    const stored = await p.page.evaluate(() => JSON.stringify({ ...localStorage }) + JSON.stringify({ ...sessionStorage }));
    expect(stored).not.toContain("s3cret");
    expect(stored).toContain(ENGINE);
    await p.page.screenshot({ path: `${SHOTS}/workspace-frame.png` });
    await p.close();
  });

  // The sign-in's own banner stands until the workspace's first engine poll replaces it.
  it.each([
    [{ permission: false, block: "not_ready" }, 200],
    [{ permission: false }, 200],
    [{ permission: true, tradable: false }, 200],
  ])("a trading status of %j (HTTP %i) still enters the workspace, with trading off", async (body, status) => {
    const p = await signedIn({ "engine_probe GET /v1/trading-status": probe(status, body) });
    await expect.poll(() => p.page.locator("#sim-banner").textContent()).toBe("Submit disabled — not ready");
    expect(await p.page.locator(".qm-mode-badge").textContent()).toBe("Connected");
    await p.close();
  });

  it("a trading status refused with 401 enters the workspace, and the first poll signs the user out", async () => {
    const p = await openPage(h, {
      oms_login: { value: LOGIN_OK },
      ...ENGINE_UP,
      "engine_probe GET /v1/trading-status": probe(401, { error: { code: "unauthenticated" } }),
    });
    await toOmsLogin(p);
    await fill(p, "NestJS login URL", SERVER);
    await fill(p, "Runtime engine URL", ENGINE);
    await fill(p, "Username", " 1840 ");
    await fill(p, "Password", "s3cret pass");
    await p.page.getByRole("button", { name: "Log in" }).click();
    await atExchangeSelection(p);
    expect((await p.names()).filter((n) => n === "oms_login")).toHaveLength(1);
    await p.close();
  });
});

describe("server test buttons", () => {
  it("reports the OMS health and a rejection as they come", async () => {
    const p = await openPage(h, {
      oms_health: {
        value: {
          ok: true,
          status: "ok",
          environment: "uat",
          databaseConnected: true,
          liveMutationEnabled: false,
          partialLoginEnabled: null,
          message: "Connected · env=uat · db=up · sim-only",
        },
      },
    });
    await toOmsLogin(p);
    await fill(p, "NestJS login URL", `  ${SERVER}  `);
    await p.page.getByRole("button", { name: "Test NestJS" }).click();
    await expect.poll(() => p.page.getByTestId("nest-status").textContent()).toBe("Connected · env=uat · db=up · sim-only");
    expect(await p.page.getByTestId("nest-status").getAttribute("class")).toContain("ok");
    expect((await p.commands()).find((c) => c.cmd === "oms_health")?.args).toEqual({ serverUrl: SERVER });

    await p.answer("oms_health", { value: { ok: false, message: "" } });
    await p.page.getByRole("button", { name: "Test NestJS" }).click();
    await expect.poll(() => p.page.getByTestId("nest-status").textContent()).toBe("NestJS unreachable");

    await p.answer("oms_health", { reject: "OMS server URL changed. Please sign in again with the new URL." });
    await p.page.getByRole("button", { name: "Test NestJS" }).click();
    await expect
      .poll(() => p.page.getByTestId("nest-status").textContent())
      .toBe("OMS server URL changed. Please sign in again with the new URL.");
    expect(await p.page.getByTestId("nest-status").getAttribute("class")).toContain("bad");
    await p.close();
  });

  it("tests the engine without the OMS session, and blocks the other test meanwhile", async () => {
    const p = await openPage(h, {
      "engine_probe GET /health": { ...probe(200, { status: "ok" }), hold: "health" },
      "engine_probe GET /ready": probe(200, {
        ready: false,
        tgw: { state: "faulted", reason: "protocol_not_integrated" },
        mdgw: "disconnected",
      }),
    });
    await toOmsLogin(p);
    await fill(p, "Runtime engine URL", ENGINE);
    await p.page.getByRole("button", { name: "Test engine" }).click();
    await p.page.getByRole("button", { name: "Checking engine…" }).waitFor();
    expect(await p.page.getByRole("button", { name: "Test NestJS" }).isDisabled()).toBe(true);
    await p.release("health");
    await expect.poll(() => p.page.getByTestId("engine-status").textContent()).toBe("Engine running · Not live to exchange");
    expect(await p.page.getByRole("button", { name: "Test NestJS" }).isDisabled()).toBe(false);
    const probes = (await p.commands()).filter((c) => c.cmd === "engine_probe");
    expect(probes.map((c) => [c.args.path, c.args.serverUrl, c.args.auth, c.args.csrf])).toEqual([
      ["/health", ENGINE, "none", "omit"],
      ["/ready", ENGINE, "none", "omit"],
    ]);
    expect(await p.page.evaluate(() => localStorage.getItem("quillmoor.engineUrl"))).toBe(ENGINE);
    await p.close();
  });
});

describe("UAT mode", () => {
  it.each([
    ["reachable", probe(200, { status: "ok" }), "UAT — Nest skipped · engine account-1 (TGW 20417/QM104217 on VPS)", "UAT trading"],
    [
      "down",
      { reject: "Engine probe failed (GET /health): connection refused" } as Answer,
      "UAT — cannot reach runtime engine",
      "UAT — engine unreachable",
    ],
  ])("starts with the engine %s and calls no OMS command", async (_n, health, banner, trading) => {
    const p = await openPage(h, { "engine_probe GET /health": health });
    await toOmsLogin(p);
    await fill(p, "Runtime engine URL", ENGINE);
    await p.page.getByRole("button", { name: "UAT trade — account-1 (no Nest)" }).click();
    await p.page.locator("#workspace-screen").waitFor();
    // The banner and the trading item as the workspace's engine poll sets them.
    await expect.poll(() => p.page.locator("#sim-banner").textContent()).toBe(banner);
    expect(await p.page.locator(".qm-mode-badge").textContent()).toBe("UAT trading");
    expect(await p.page.locator(".qm-footer").textContent()).toContain("UAT account-1");
    await expect.poll(() => p.page.locator(".qm-footer").textContent()).toContain(trading);
    expect(await p.page.locator("#user-name").textContent()).toBe("UAT account-1 (TGW 20417/QM104217)");
    expect(await p.page.evaluate(() => sessionStorage.getItem("quillmoor.uatActive"))).toBe("1");
    // The UAT start itself: no sign-in, no health check, no second session check.
    const names = await p.names();
    expect(names.filter((n) => ["oms_login", "oms_health", "oms_logout"].includes(n))).toEqual([]);
    expect(names.filter((n) => n === "oms_session")).toHaveLength(1);

    // Signing out leaves the OMS alone.
    const before = (await p.commands()).length;
    await p.page.locator("#logout-btn").click();
    await atExchangeSelection(p);
    expect(signOutOrder(await sessionCommands(p, before))).toEqual(["trading_ws_stop", "oms_sse_stop"]);
    expect(await p.page.evaluate(() => sessionStorage.getItem("quillmoor.uatActive"))).toBeNull();
    await p.close();
  });
});

describe("UAT mode against an OMS that wants a session", () => {
  it("keeps the UAT session when the OMS refuses a panel's call, and the panel says so", async () => {
    const refused = probe(401, { message: "Unauthorized" });
    const p = await openPage(h, {
      "engine_probe GET /health": probe(200, { status: "ok" }),
      oms_request: { value: { ...(refused as { value: object }).value, authError: "unauthorized" } },
    });
    await toOmsLogin(p);
    await fill(p, "Runtime engine URL", ENGINE);
    await p.page.getByRole("button", { name: "UAT trade — account-1 (no Nest)" }).click();
    await p.page.locator("#workspace-screen").waitFor();
    // Scrip Browse asks for the market snapshot as the workspace opens.
    await expect
      .poll(async () => (await p.commands()).some((c) => c.cmd === "oms_request" && String(c.args.path).startsWith("/api/oms/market")))
      .toBe(true);
    await p.page.getByText("Scrip Browse", { exact: true }).first().click();
    await expect
      .poll(() => p.page.locator(".terminal-panel-error").allTextContents())
      .toContain("Session expired (unauthorized). Please log in again.");
    await p.page.waitForTimeout(2500);
    expect(await p.page.locator("#workspace-screen").count()).toBe(1);
    expect(await p.page.locator("#exchange-selection-screen").count()).toBe(0);
    expect(await p.page.evaluate(() => sessionStorage.getItem("quillmoor.uatActive"))).toBe("1");
    await p.close();
  });
});

describe("design mode", () => {
  it("reaches the workspace on the mock: no command reaches native code, not even sign-out", async () => {
    const p = await openPage(h);
    await toOmsLogin(p);
    // The boot's two commands and the form's network_prepare, which sends nothing.
    const boot = 3;
    await expect.poll(async () => (await p.commands()).length).toBe(boot);
    await p.page.getByRole("button", { name: "Skip login — design mode" }).click();
    await p.page.locator("#workspace-screen").waitFor();
    expect(await p.page.locator("#sim-banner").textContent()).toBe("Design mode — demo data, no OMS connection");
    expect(await p.page.locator(".qm-mode-badge").textContent()).toBe("Design mode");
    expect(await p.page.locator(".qm-footer-left").textContent()).toBe("Design mode");
    expect(await p.page.locator("#user-name").textContent()).toBe("Demo User");

    await p.page.locator("#access-token-btn").click();
    const box = p.page.getByTestId("token-box");
    await expect.poll(() => box.textContent()).toMatch(/^.{18}•{32}.{12}$/);
    expect(await p.page.getByText("Design mode active — showing mock NestJS access token.").count()).toBe(1);
    await p.page.getByRole("dialog").getByRole("button", { name: "Close", exact: true }).click();

    await p.page.locator("#logout-btn").click();
    await atExchangeSelection(p);
    // Only the workspace's own layout commands go to native code in design mode.
    expect(await sessionCommands(p, boot)).toEqual([]);
    await p.close();
  });
});

// The texts of the tables inside `scope` drawn wider than their box, to the fraction of a
// pixel: whole-pixel scrollWidth and clientWidth miss an overflow below one pixel, which
// the engine still ends with an ellipsis.
function cutTexts(p: OpenPage, scope: string): Promise<string[]> {
  return p.page.evaluate((scope) => {
    const range = document.createRange();
    return [...document.querySelectorAll<HTMLElement>(`${scope} .terminal-th-label, ${scope} .terminal-td-clip`)]
      .filter((el) => {
        if (el.clientWidth === 0) return false;
        range.selectNodeContents(el);
        const s = getComputedStyle(el);
        const room = el.getBoundingClientRect().width - parseFloat(s.paddingLeft) - parseFloat(s.paddingRight);
        return range.getBoundingClientRect().width > room + 0.01 || el.scrollWidth > el.clientWidth;
      })
      .map((el) => el.textContent ?? "");
  }, scope);
}

describe("design-mode Market Watch", () => {
  it("draws no header or cell cut at the default 1180 × 760 while the demo quotes move", async () => {
    const p = await openPage(h);
    await p.page.setViewportSize({ width: 1180, height: 760 });
    await toOmsLogin(p);
    await p.page.getByRole("button", { name: "Skip login — design mode" }).click();
    await p.page.locator(".market-watch tr[data-row-id]").first().waitFor();
    await p.page.evaluate(() => document.fonts.ready);
    // Over a few demo moves, after each has been drawn and measured.
    for (let i = 0; i < 4; i++) {
      await p.page.waitForTimeout(700);
      await p.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      expect(await cutTexts(p, ".market-watch")).toEqual([]);
    }
    await p.page.screenshot({ path: `${SHOTS}/design-market-watch.png` });
    await p.close();
  });
});

describe("type face", () => {
  // Widths of an element's text as drawn, and as drawn in Inter and in the machine's
  // "Segoe UI" alone, in the element's own size, weight, spacing and case.
  function widths(p: OpenPage, text: string) {
    return p.page
      .getByText(text, { exact: true })
      .first()
      .evaluate(async (el) => {
        const style = getComputedStyle(el);
        // Inter loads only once text asks for it: the probe must not measure its fallback.
        await document.fonts.load(`${style.fontWeight} ${style.fontSize} Inter`);
        await document.fonts.ready;
        const range = document.createRange();
        range.selectNodeContents(el);
        const probe = (family: string) => {
          const span = document.createElement("span");
          span.textContent = el.textContent;
          span.style.cssText = "position:absolute;visibility:hidden;white-space:nowrap";
          for (const prop of ["fontSize", "fontWeight", "fontStyle", "letterSpacing", "textTransform"] as const)
            span.style[prop] = style[prop];
          span.style.fontFamily = family;
          document.body.appendChild(span);
          const width = span.getBoundingClientRect().width;
          span.remove();
          return width;
        };
        return { drawn: range.getBoundingClientRect().width, inter: probe("Inter"), segoe: probe('"Segoe UI"') };
      });
  }

  it("is Inter on every screen even where the machine has Segoe UI", async () => {
    const p = await openPage(h);
    await atExchangeSelection(p);
    // A machine's own "Segoe UI", drawn unlike Inter.
    await p.page.evaluate(async () => {
      const face = new FontFace("Segoe UI", "local('DejaVu Serif')");
      document.fonts.add(await face.load());
    });
    const seen: Record<string, { drawn: number; inter: number; segoe: number }> = {};
    seen["exchange selection"] = await widths(p, "Select Market Exchange");
    await p.page.getByRole("button", { name: "Enter PSX Market" }).click();
    seen["sign-in"] = await widths(p, "Skip login — design mode");
    await p.page.getByRole("button", { name: "Skip login — design mode" }).click();
    await p.page.locator("#workspace-screen").waitFor();
    seen["workspace"] = await widths(p, "Demo User");
    await p.page.locator("#access-token-btn").click();
    seen["dialog"] = await widths(p, "Design mode active — showing mock NestJS access token.");
    for (const [where, w] of Object.entries(seen)) {
      expect(Math.abs(w.segoe - w.inter), `${where}: the stand-in differs from Inter`).toBeGreaterThan(2);
      expect(Math.abs(w.drawn - w.inter), `${where}: drawn in Inter`).toBeLessThan(0.5);
    }
    await p.close();
  });
});

describe("access-token dialog", () => {
  const TOKEN = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJzdWItMTg0MCIsIm5hbWUiOiJBeWVzaGEifQ.c2lnbmF0dXJlLXBhcnQtb2YtdGhlLXRva2Vu";

  it("masks the token, reveals and copies it on request, closes on Escape and starts over", async () => {
    const p = await signedIn({ oms_get_access_token: { value: TOKEN } });
    await p.context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: h.server.url });
    await p.page.locator("#access-token-btn").click();
    const dialog = p.page.getByRole("dialog", { name: "Access Token" });
    const box = dialog.getByTestId("token-box");
    await expect.poll(() => box.textContent()).toBe(`${TOKEN.slice(0, 18)}${"•".repeat(32)}${TOKEN.slice(-12)}`);
    const info = await dialog.locator(".qm-info-row").allTextContents();
    expect(info.slice(0, 3)).toEqual(["Username1840", "Subject (Sub)sub-1840", "Session IDsess-42"]);
    expect(info.slice(4)).toEqual(["Authorized Accounts1840, 1841", "Granted Permissionsview, order_entry"]);

    await dialog.getByRole("button", { name: "Show Token" }).click();
    expect(await box.textContent()).toBe(TOKEN);
    await dialog.getByRole("button", { name: "Copy Token" }).click();
    await dialog.getByRole("button", { name: "✓ Copied!" }).waitFor();
    expect(await p.page.evaluate(() => navigator.clipboard.readText())).toBe(TOKEN);

    await p.page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    const fetched = (await p.names()).filter((n) => n === "oms_get_access_token").length;
    await p.page.locator("#access-token-btn").click();
    await expect.poll(() => box.textContent()).toContain("•");
    expect((await p.names()).filter((n) => n === "oms_get_access_token").length).toBe(fetched + 1);
    await p.page.getByRole("button", { name: "Close modal" }).click();
    await dialog.waitFor({ state: "detached" });
    await p.close();
  });

  it.each([
    ["a short token", "abc123XYZ9", (t: string) => expect(t).not.toContain("abc123XYZ9")],
    ["no token", null, (t: string) => expect(t).toBe("No active NestJS Access Token stored. Sign in via NestJS login.")],
  ])("with %s never shows a whole token while masked", async (_n, token, check) => {
    const p = await signedIn({ oms_get_access_token: { value: token } });
    await p.page.locator("#access-token-btn").click();
    const box = p.page.getByTestId("token-box");
    await expect.poll(() => box.textContent()).not.toBe("Retrieving Access Token…");
    check((await box.textContent()) ?? "");
    expect(await p.page.getByRole("button", { name: "Copy Token" }).isDisabled()).toBe(token === null);
    await p.close();
  });
});

describe("sign-out", () => {
  it("stops the streams, signs out of the OMS, then returns to the exchange selection", async () => {
    const p = await signedIn();
    const before = (await p.commands()).length;
    await p.page.locator("#logout-btn").click();
    await atExchangeSelection(p);
    const sent = await sessionCommands(p, before);
    expect(sent.slice(0, 3)).toEqual([
      { cmd: "trading_ws_stop", args: {} },
      { cmd: "oms_sse_stop", args: {} },
      { cmd: "oms_logout", args: { serverUrl: SERVER } },
    ]);
    expect(signOutOrder(sent)).toEqual(["trading_ws_stop", "oms_sse_stop", "oms_logout"]);
    // The server URL survives the reset.
    await p.page.getByRole("button", { name: "Enter PSX Market" }).click();
    expect(await p.page.getByLabel("NestJS login URL").inputValue()).toBe(SERVER);
    await p.close();
  });

  it("stops at the first failure and still resets the session", async () => {
    const p = await signedIn({ trading_ws_stop: { reject: "Command trading_ws_stop not found" } });
    const before = (await p.commands()).length;
    await p.page.locator("#logout-btn").click();
    await atExchangeSelection(p);
    expect(signOutOrder(await sessionCommands(p, before))).toEqual(["trading_ws_stop"]);
    await p.close();
  });
});

describe("PMEX sign-in", () => {
  async function toPmex(answers: Record<string, Answer> = {}) {
    const p = await openPage(h, answers);
    await atExchangeSelection(p);
    await p.page.getByRole("button", { name: "Enter PMEX Market" }).click();
    await p.page.locator("#pmex-login-screen").waitFor();
    return p;
  }

  it("checks the fields before any call", async () => {
    const p = await toPmex();
    await p.page.locator("#pmex-password").fill("pw");
    await p.page.getByRole("button", { name: "Sign In to PMEX" }).click();
    expect(await p.page.getByRole("alert").textContent()).toBe("Please enter your PMEX account number.");
    await p.page.locator("#pmex-account").fill("251000001");
    await p.page.locator("#pmex-password").fill("");
    await p.page.getByRole("button", { name: "Sign In to PMEX" }).click();
    expect(await p.page.getByRole("alert").textContent()).toBe("Please enter your PMEX password.");
    expect((await p.names()).filter((n) => n.startsWith("pmex_"))).toEqual([]);
    await p.close();
  });

  it.each([
    [{ status: "Healthy" }, "PMEX Gateway Reachable", "ok"],
    [{ success: true }, "PMEX Gateway Reachable", "ok"],
    [{ status: "degraded", mt5: false }, '{"status":"degraded","mt5":false}', "warn"],
  ])("a health body of %j shows %s", async (body, text, tone) => {
    const p = await toPmex({ pmex_health: { value: { status: 200, body } } });
    await p.page.getByRole("button", { name: "▼ Advanced Settings (Server & API)" }).click();
    await p.page.getByLabel("Public API URL").fill("http://127.0.0.1:8998/pmex/");
    await p.page.getByRole("button", { name: "Test PMEX API Health" }).click();
    const line = p.page.getByTestId("pmex-health-status");
    await expect.poll(() => line.textContent()).toBe(text);
    expect(await line.getAttribute("class")).toContain(tone);
    expect((await p.commands()).find((c) => c.cmd === "pmex_health")?.args).toEqual({ baseUrl: "http://127.0.0.1:8998/pmex" });
    await p.close();
  });

  it("signs in against PMEX-Demo when the server is cleared, shows the PMEX frame, and signs out of the gateway", async () => {
    const p = await toPmex({ pmex_login: { value: { status: 200, body: { success: true, authenticated: true, account: 251000001 } } } });
    await p.page.locator("#pmex-account").fill("251000001");
    await p.page.locator("#pmex-password").fill("mt5 pw");
    await p.page.getByRole("button", { name: "▼ Advanced Settings (Server & API)" }).click();
    await p.page.getByLabel("Server").fill("  ");
    await p.page.getByRole("button", { name: "Sign In to PMEX" }).click();
    await p.page.locator("#workspace-screen").waitFor();
    expect((await p.commands()).find((c) => c.cmd === "pmex_login")?.args).toEqual({
      request: { baseUrl: "http://127.0.0.1:8080/pmex", account: 251000001, password: "mt5 pw", server: "PMEX-Demo" },
    });
    expect(await p.page.locator("#user-name").textContent()).toBe("PMEX Account 251000001");
    expect(await p.page.locator("#user-role").textContent()).toBe("PMEX Trader");
    for (const absent of ["#access-token-btn", ".qm-tb-search", ".qm-view-menu", ".qm-ticker", ".qm-footer"]) {
      expect(await p.page.locator(absent).count()).toBe(0);
    }
    await p.page.locator("#logout-btn").click();
    await atExchangeSelection(p);
    await expect.poll(async () => (await p.names()).filter((n) => n === "pmex_logout").length).toBe(1);
    await p.close();
  });

  it("keeps each exchange's user, banner and mode to itself after a PMEX sign-in beside a PSX session", async () => {
    const p = await signedIn({
      pmex_login: { value: { status: 200, body: { success: true, account: 7730142 } } },
    });
    await expect.poll(() => p.page.locator("#sim-banner").textContent()).toBe("Trading enabled — orders go to the runtime engine");
    await p.page.getByRole("button", { name: "Switch" }).click();
    await p.page.getByRole("button", { name: "Enter PMEX Market" }).click();
    await p.page.locator("#pmex-account").fill("7730142");
    await p.page.locator("#pmex-password").fill("mt5 pw");
    await p.page.getByRole("button", { name: "Sign In to PMEX" }).click();
    await p.page.locator("#workspace-screen").waitFor();
    expect(await p.page.locator("#user-name").textContent()).toBe("PMEX Account 7730142");
    expect(await p.page.locator("#user-role").textContent()).toBe("PMEX Trader");
    // The runtime engine's banner and trading state are the PSX session's.
    expect(await p.page.locator("#sim-banner").count()).toBe(0);
    expect(await p.page.locator(".qm-mode-badge").textContent()).toBe("Connected");

    await p.page.getByRole("button", { name: "Switch" }).click();
    await p.page.getByRole("button", { name: "Enter PSX Market" }).click();
    await p.page.locator("#workspace-screen").waitFor();
    expect(await p.page.locator("#user-name").textContent()).toBe("Ayesha Khan");
    expect(await p.page.locator("#user-role").textContent()).toBe("client");
    await expect.poll(() => p.page.locator("#sim-banner").textContent()).toBe("Trading enabled — orders go to the runtime engine");
    expect(await p.page.locator(".qm-mode-badge").textContent()).toBe("Trading enabled");
    await p.close();
  });

  it("shows the gateway's refusal in the error banner", async () => {
    const p = await toPmex({ pmex_login: { reject: "Invalid account or password" } });
    await p.page.locator("#pmex-account").fill("251000001");
    await p.page.locator("#pmex-password").fill("bad");
    await p.page.getByRole("button", { name: "Sign In to PMEX" }).click();
    expect(await p.page.getByRole("alert").textContent()).toBe("Invalid account or password");
    await p.close();
  });
});

describe("workspace frame", () => {
  it("shows the ticker, the engine items and the Pakistan clock, and switches market without signing out", async () => {
    const p = await signedIn();
    const ticker = (await p.page.locator(".qm-ticker").textContent()) ?? "";
    // No feed drives the ticker: a signed-in session shows its labels and a dash per figure.
    expect(ticker).toBe("KSE 100——Day high—Day low—Volume—Advances—Declines—Unchanged—");
    const footer = p.page.locator(".qm-footer");
    await expect.poll(() => footer.locator("[title='GET /health']").textContent()).toBe("Engine running");
    await expect.poll(() => footer.locator("[title='GET /v1/trading-status']").textContent()).toBe("Trading enabled");
    expect(await footer.locator("[title='GET /ready']").textContent()).not.toBe("Exchange");
    expect(await footer.locator(".qm-foot-clock").textContent()).toMatch(/^PKT ([01]\d|2[0-3]):[0-5]\d:[0-5]\d$/);

    // A press anywhere outside the View menu closes it.
    await p.page.getByRole("button", { name: "View", exact: true }).click();
    await p.page.getByRole("menuitem", { name: "Reset to default layout" }).waitFor();
    await p.page.locator(".qm-ticker-name").click();
    await p.page.getByRole("menu").waitFor({ state: "detached" });

    const before = (await p.commands()).length;
    await p.page.getByRole("button", { name: "Switch" }).click();
    await atExchangeSelection(p);
    await p.page.getByRole("button", { name: "Enter PSX Market" }).click();
    await p.page.locator("#workspace-screen").waitFor();
    // The panels, the engine poll and the trading stream start again with the workspace;
    // the session itself is left alone.
    const session = (await sessionCommands(p, before)).filter((c) =>
      ["oms_login", "oms_logout", "oms_session", "pmex_logout"].includes(c.cmd),
    );
    expect(session).toEqual([]);
    await p.close();
  });
});
