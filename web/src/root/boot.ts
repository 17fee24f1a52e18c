// The start-up check of a saved OMS session. It never shows an error: whatever fails,
// the window ends at the exchange selection with nobody signed in.
import type { Services } from "../services";
import type { ClientUser, Patch, StateRef } from "../app/store";

export async function bootSession(ctx: { patch: Patch; stateRef: StateRef; services: Services; alive: () => boolean }): Promise<void> {
  const { patch, stateRef, alive } = ctx;
  const { invoke, settings } = ctx.services;
  try {
    const saved = await invoke("oms_saved_server");
    const savedUrl = saved !== "" ? saved : null;
    const checkUrl = savedUrl ?? stateRef.current.serverUrl;

    const engineUrl = stateRef.current.engineUrl || settings.engineUrl();
    settings.setEngineUrl(engineUrl);
    if (!alive()) return;
    if (savedUrl) {
      settings.setOmsServerUrl(savedUrl);
      patch({ serverUrl: savedUrl, engineUrl });
    } else {
      patch({ engineUrl });
    }

    const session = await invoke("oms_session", { serverUrl: checkUrl });
    if (!alive()) return;
    if (session && session.state === "authenticated" && session.user) {
      const user = session.user;
      patch({
        user,
        demoMode: false,
        selectedAccountCode: firstAccount(user),
        engineUrl,
      });
      patch({
        liveEnabled: false,
        tradable: false,
        simBanner: { text: "Signed in — checking engine trading-status…", color: "#e8b923" },
      });
    }
  } catch {
    // An unreachable server or a refused check simply leaves nobody signed in.
  }
}

function firstAccount(user: ClientUser): string | null {
  const codes = Array.isArray(user.accountCodes) ? user.accountCodes : [];
  return codes.length > 0 ? String(codes[0]) : null;
}
