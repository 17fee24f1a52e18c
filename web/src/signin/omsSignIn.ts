// What the OMS sign-in screen does, apart from drawing it: the sign-in, the engine's
// trading-status check, UAT start and design mode.
import type { AppState, ClientUser, Patch, SimBanner } from "../app/store";
import { errorText } from "../format";
import { jsonRecord, parsed } from "../lib/schema";
import { DEFAULT_ENGINE_URL, demoUser, type Services } from "../services";
import { UAT_ACCOUNT_ID, UAT_CLIENT_CODE, UAT_TRADER_ID, UAT_USER, setUatActive } from "../uat";

export const SERVER_URL_EXAMPLE = "http://192.168.1.20:3000";
export const ENGINE_URL_EXAMPLE = "http://192.168.1.20:8081";

const GOLD = "#e8b923";
const LIVE_RED = "#f05d5d";
const VIOLET = "#8b5cf6";

interface LoginResult {
  ok?: boolean;
  user?: ClientUser | null;
  error?: string | null;
  accounts?: string[];
  permissions?: string[];
  sessionId?: string;
  subject?: string;
  engineExpiry?: number;
}

const list = (value: unknown): string[] => (Array.isArray(value) ? value.map(String) : []);

/** The signed-in user: the session's accounts and permissions fill what the user lacks. */
export function buildSignedInUser(result: LoginResult): ClientUser | null {
  if (!result.user) return null;
  const accounts = list(result.accounts);
  const own = list(result.user.accountCodes);
  const granted = list(result.permissions);
  return {
    ...result.user,
    accountCodes: own.length > 0 ? own : accounts,
    permissions: granted.length > 0 ? granted : list(result.user.permissions),
  };
}

export interface SignInInput {
  serverUrl: string;
  engineUrl: string;
  username: string;
  password: string;
}

/**
 * Signs in to the OMS. Throws the text to show under the form; on success the store has
 * the user and the engine's trading status is checked in the background.
 */
export async function signIn(input: SignInInput, patch: Patch, services: Services): Promise<void> {
  const { serverUrl, engineUrl } = input;
  services.settings.setOmsServerUrl(serverUrl);
  services.settings.setEngineUrl(engineUrl);
  setUatActive(false);

  const result = await services.invoke("oms_login", {
    serverUrl,
    username: input.username.trim(),
    password: input.password,
    pin: null,
  });
  if (!result || result.ok !== true) throw new Error(result?.error || "Login failed");

  const user = buildSignedInUser(result);
  const first = user?.accountCodes?.[0] ?? null;
  patch({
    serverUrl,
    engineUrl,
    demoMode: false,
    uatMode: false,
    user,
    selectedAccountCode: first,
    selectedClientCode: first,
    sessionId: result.sessionId ?? null,
    subject: result.subject ?? null,
    engineExpiry: result.engineExpiry ?? null,
  });
  void checkTradingStatus(engineUrl, patch, services);
}

/** Sets the trading flags and banner from the engine; never signs the user out. */
export async function checkTradingStatus(engineUrl: string, patch: Patch, services: Services): Promise<void> {
  try {
    const r = await services.engine.tradingStatus({ engineUrl });
    const body = parsed(jsonRecord, r.body) ?? {};
    if (r.ok && body.permission === true) {
      const tradable = body.tradable === true;
      patch({
        tradable,
        liveEnabled: tradable,
        engineStatus: {
          trading: tradable
            ? { id: "trading", text: "Trading enabled", tone: "live", enablesTicket: true, submitDisabled: false }
            : { id: "trading", text: "Authenticated — not ready", tone: "warn", enablesTicket: false, submitDisabled: true },
        },
        simBanner: tradable
          ? { text: "Trading enabled — orders go to the runtime engine", color: LIVE_RED }
          : { text: "Signed in — engine authenticated, gateways not ready", color: GOLD },
      });
      return;
    }
    if (body.block === "not_ready") {
      throw new Error("Engine authenticated but trading gateways are not ready (expected for isolated runtime)");
    }
    throw new Error(`Engine permission check failed: ${body.block ? String(body.block) : "unknown"}`);
  } catch (e) {
    const text = errorText(e).toLowerCase();
    const isolated = text.includes("not_ready") || text.includes("not ready");
    patch({
      liveEnabled: false,
      tradable: false,
      simBanner: {
        text: isolated ? "Signed in — engine authenticated (gateways isolated)" : "Signed in — engine trading-status unavailable",
        color: GOLD,
      },
    });
  }
}

export function enterDesignMode(patch: Patch): void {
  setUatActive(false);
  const user: ClientUser = { ...demoUser, accountCodes: [...demoUser.accountCodes] };
  const first = user.accountCodes?.[0] ?? null;
  patch({
    demoMode: true,
    uatMode: false,
    user,
    selectedAccountCode: first,
    selectedClientCode: first,
    liveEnabled: false,
    tradable: false,
    simBanner: { text: "Design mode — demo data, no OMS connection", color: VIOLET },
  });
}

export function uatBanner(reachable: boolean, engineUrl: string): SimBanner {
  return reachable
    ? {
        text: `UAT — Nest skipped · engine account ${UAT_ACCOUNT_ID} · TGW ${UAT_CLIENT_CODE}/${UAT_TRADER_ID}`,
        color: LIVE_RED,
      }
    : { text: `UAT mode on · engine unreachable at ${engineUrl}`, color: GOLD };
}

/** UAT mode: the engine's test account, no OMS sign-in and no OMS command. */
export async function startUat(effectiveEngineUrl: string, patch: Patch, services: Services): Promise<void> {
  const engineUrl = effectiveEngineUrl || DEFAULT_ENGINE_URL;
  services.settings.setEngineUrl(engineUrl);
  setUatActive(true);
  let reachable = false;
  try {
    reachable = (await services.engine.health({ engineUrl })).ok === true;
  } catch {
    reachable = false;
  }
  const changes: Partial<AppState> = {
    engineUrl,
    demoMode: false,
    uatMode: true,
    user: { ...UAT_USER, accountCodes: [...(UAT_USER.accountCodes ?? [])] },
    selectedAccountCode: UAT_ACCOUNT_ID,
    selectedClientCode: UAT_ACCOUNT_ID,
    tradable: reachable,
    liveEnabled: reachable,
    blotterOrders: [],
    simBanner: uatBanner(reachable, engineUrl),
  };
  patch(changes);
}
