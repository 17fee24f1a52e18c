// Sign-out from the toolbar: stop the streams and end the OMS session, then forget the
// session in this window. A failing step skips the ones after it; the reset always runs.
// Design mode's services answer every step themselves, so nothing reaches native code.
import type { StateRef } from "../app/store";
import type { Services } from "../services";

export async function signOut(stateRef: StateRef, resetSession: () => void, services: Services): Promise<void> {
  const s = stateRef.current;
  try {
    await services.invoke("trading_ws_stop");
    await services.invoke("oms_sse_stop");
    if (services.endsOmsSession) await services.invoke("oms_logout", { serverUrl: s.serverUrl });
  } catch {
    // The local session ends anyway.
  }
  resetSession();
}
