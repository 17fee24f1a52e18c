// A window the page opened shows the session it was opened in; when that session ends in
// this window, what it showed goes with it.
import { useEffect, useRef } from "react";

import { useAppStore } from "../app/store";

/** Runs `close` (when given) each time this window's session is reset. */
export function useCloseWithSession(close: (() => void) | null): void {
  const store = useAppStore();
  const latest = useRef(close);
  latest.current = close;
  const active = close !== null;
  useEffect(() => {
    if (!active) return;
    return store.onReset(() => latest.current?.());
  }, [store, active]);
}
