// A load that keeps what it last showed: a failure reports its text and leaves the
// previous data in place, and an answer overtaken by a newer load (or by the view going
// away) is dropped.
import { useCallback, useEffect, useRef, useState } from "react";

import { errorText, useDepsEpoch } from "../format";

export interface KeptLoad<T> {
  data: T | null;
  loading: boolean;
  error: string | null;
  reload: () => void;
}

export function useKeptLoad<T>(loader: () => Promise<T>, deps: readonly unknown[]): KeptLoad<T> {
  const latest = useRef(loader);
  latest.current = loader;
  const generation = useRef(0);
  const epoch = useDepsEpoch(deps);
  const [counter, setCounter] = useState(0);
  const [state, setState] = useState<{ data: T | null; loading: boolean; error: string | null }>({
    data: null,
    loading: true,
    error: null,
  });

  useEffect(() => {
    const mine = ++generation.current;
    setState((s) => (s.loading ? s : { ...s, loading: true }));
    let promise: Promise<T>;
    try {
      promise = Promise.resolve(latest.current());
    } catch (e) {
      promise = Promise.reject(e);
    }
    promise.then(
      (data) => {
        if (generation.current === mine) setState({ data, loading: false, error: null });
      },
      (e) => {
        if (generation.current === mine) setState((s) => ({ data: s.data, loading: false, error: errorText(e) }));
      },
    );
    // The counter itself, not a value of it: the cleanup must see the latest count.
    const loads = generation;
    return () => {
      if (loads.current === mine) loads.current++;
    };
  }, [epoch, counter]);

  const reload = useCallback(() => setCounter((c) => c + 1), []);
  return { ...state, reload };
}
