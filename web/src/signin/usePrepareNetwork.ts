// A sign-in form on view means a request is coming: the native side readies its HTTP
// stack while the user types, so the sign-in itself does not wait for it.
import { useEffect } from "react";

import { useServices } from "../services";

export function usePrepareNetwork() {
  const { invoke } = useServices();
  useEffect(() => {
    // Only a head start: whatever it could not ready, the sign-in reports itself.
    invoke("network_prepare").catch(() => undefined);
  }, [invoke]);
}
