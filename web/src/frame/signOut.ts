// Sign-out from the toolbar: stop the streams and end the OMS session, then forget the
// session in this window. A failing step skips the ones after it; the reset always runs.
import type { StateRef } from "../app/store";
import { invokeCommand, isDesignMode } from "../services";
import { isUatActive } from "../uat";

export async function signOut(stateRef: StateRef, resetSession: () => void): Promise<void> {
  const s = stateRef.current;
  if (!(s.demoMode || isDesignMode())) {
    try {
      await invokeCommand("trading_ws_stop");
      await invokeCommand("oms_sse_stop");
      if (!(s.uatMode || isUatActive())) await invokeCommand("oms_logout", { serverUrl: s.serverUrl });
    } catch {
      // The local session ends anyway.
    }
  }
  resetSession();
}
