// Loading and busy state for views that call the server.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";

import { errorText } from "./text";

export interface AsyncState<T> {
  loading: boolean;
  error: string | null;
  data: T | null;
  flash: string | null;
  setFlash: (text: string | null) => void;
  reload: (options?: { flash?: string | null }) => void;
}

const sameList = (a: readonly unknown[], b: readonly unknown[]) => a.length === b.length && a.every((v, i) => Object.is(v, b[i]));

/**
 * A number that moves whenever one of a caller's dependencies changes (compared as an
 * effect compares them), for hooks that take a dependency list and run an effect on it.
 */
export function useDepsEpoch(deps: readonly unknown[]): number {
  const held = useRef({ deps, epoch: 0 });
  if (!sameList(held.current.deps, deps)) held.current = { deps, epoch: held.current.epoch + 1 };
  return held.current.epoch;
}

export function useAsync<T>(loader: () => Promise<T>, deps: readonly unknown[] = []): AsyncState<T> {
  const latestLoader = useRef(loader);
  latestLoader.current = loader;
  const [result, setResult] = useState<{ loading: boolean; error: string | null; data: T | null }>({
    loading: true,
    error: null,
    data: null,
  });
  const [flash, setFlash] = useState<string | null>(null);
  const [counter, setCounter] = useState(0);
  const generation = useRef(0);
  const epoch = useDepsEpoch(deps);

  useEffect(() => {
    const mine = ++generation.current;
    setResult((prev) => (prev.loading ? prev : { ...prev, loading: true }));
    let promise: Promise<T>;
    try {
      promise = Promise.resolve(latestLoader.current());
    } catch (e) {
      promise = Promise.reject(e);
    }
    promise.then(
      (data) => {
        if (generation.current === mine) setResult({ loading: false, error: null, data });
      },
      (e) => {
        if (generation.current === mine) setResult({ loading: false, error: errorText(e), data: null });
      },
    );
    // The counter itself, not a value of it: the cleanup must see the latest count.
    const loads = generation;
    return () => {
      // A newer load or the view going away makes this answer stale.
      if (loads.current === mine) loads.current++;
    };
  }, [epoch, counter]);

  const reload = useCallback((options: { flash?: string | null } = {}) => {
    setFlash(options.flash ?? null);
    setCounter((c) => c + 1);
  }, []);

  return { ...result, flash, setFlash, reload };
}

export function useBusy(): [boolean, <R>(task: () => Promise<R>) => Promise<R | undefined>] {
  const [busy, setBusy] = useState(false);
  const mounted = useRef(false);
  // Set at commit, not after paint: a click can land on the view before its passive
  // effects have run, and must not be taken for one on a view that is gone.
  useLayoutEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const run = useCallback(async <R>(task: () => Promise<R>): Promise<R | undefined> => {
    if (!mounted.current) return undefined;
    setBusy(true);
    try {
      return await task();
    } finally {
      if (mounted.current) setBusy(false);
    }
  }, []);

  return [busy, run];
}
