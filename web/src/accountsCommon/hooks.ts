// Following the app's selected account without loading twice: a panel that settles the
// selection itself (null → its loader's account) must not reload for its own change.
import { useCallback, useEffect, useRef, useState } from "react";

/**
 * `epoch` changes whenever the app's selection becomes something other than what the
 * panel last settled on; put it in the load's deps. Call `settled(code)` before storing
 * the panel's own choice in the app state.
 */
export function useFollowedAccount(selected: string | null): { epoch: number; settled: (code: string | null) => void } {
  const last = useRef<string | null>(selected);
  const [epoch, setEpoch] = useState(0);
  useEffect(() => {
    if (selected !== last.current) {
      last.current = selected;
      setEpoch((e) => e + 1);
    }
  }, [selected]);
  const settled = useCallback((code: string | null) => {
    last.current = code;
  }, []);
  return { epoch, settled };
}
