// The window's application state: one record in memory, its slices side by side (./state),
// read through `useApp` or, for a view that needs a few fields only, a named selector
// (./selectors) or `useAppFields`; changed through `patch` and `resetSession`. Windows never
// share it; they talk through storage. It knows nothing of the services: the window's root
// wires the two together.
import { createContext, createElement, useContext, useMemo, useRef, useSyncExternalStore, type ReactNode } from "react";

import { afterSessionReset, defaultAppState, type AppState, type ClientUser } from "./state";

export * from "./state";
export * from "./orderRecords";

export type Patch = (changes: Partial<AppState>) => void;

export interface StateRef {
  readonly current: AppState;
}

export interface AppStore {
  stateRef: StateRef;
  patch: Patch;
  resetSession: () => void;
  subscribe: (listener: () => void) => () => void;
  /** Runs `listener` with the record a `resetSession` is about to drop. */
  onReset: (listener: (ended: AppState) => void) => () => void;
}

export function createAppStore(initial: Partial<AppState> = {}): AppStore {
  const ref: { current: AppState } = { current: { ...defaultAppState(), ...initial } };
  const listeners = new Set<() => void>();

  const replace = (next: AppState) => {
    ref.current = next;
    for (const listener of [...listeners]) listener();
  };

  const patch: Patch = (changes) => {
    const prev = ref.current;
    const keys = Object.keys(changes) as (keyof AppState)[];
    // Same values keep the same record, so nothing re-renders.
    if (keys.every((k) => prev[k] === changes[k])) return;
    replace({ ...prev, ...changes });
  };

  const resetListeners = new Set<(ended: AppState) => void>();
  const resetSession = () => {
    const prev = ref.current;
    for (const listener of [...resetListeners]) {
      try {
        listener(prev);
      } catch {
        // The local session ends whatever a listener does.
      }
    }
    replace(afterSessionReset(prev));
  };

  const subscribe = (listener: () => void) => {
    listeners.add(listener);
    return () => void listeners.delete(listener);
  };
  const onReset = (listener: (ended: AppState) => void) => {
    resetListeners.add(listener);
    return () => void resetListeners.delete(listener);
  };

  return { stateRef: ref, patch, resetSession, subscribe, onReset };
}

export type AppContextValue = AppState & {
  state: AppState;
  stateRef: StateRef;
  patch: Patch;
  resetSession: () => void;
};

const AppContext = createContext<AppContextValue | null>(null);
const StoreContext = createContext<AppStore | null>(null);

function AppValue({ store, children }: { store: AppStore; children?: ReactNode }) {
  const current = () => store.stateRef.current;
  // The same snapshot while the first render takes over the page's boot screen.
  const state = useSyncExternalStore(store.subscribe, current, current);
  const value = useMemo<AppContextValue>(
    () => ({ ...state, state, stateRef: store.stateRef, patch: store.patch, resetSession: store.resetSession }),
    [state, store],
  );
  return createElement(AppContext.Provider, { value }, children);
}

export function AppProvider({ children, store }: { children?: ReactNode; store?: AppStore }) {
  const own = useMemo(() => store ?? createAppStore(), [store]);
  return createElement(StoreContext.Provider, { value: own }, createElement(AppValue, { store: own }, children));
}

/** The window's store itself; the same object for the window's life. */
export function useAppStore(): AppStore {
  const store = useContext(StoreContext);
  if (!store) throw new Error("useApp must be used inside <AppProvider>");
  return store;
}

/**
 * One value derived from the state; the view renders again only when it changes. The
 * selector must return the same value (or a primitive) for the same state.
 */
export function useAppSelector<T>(selector: (state: AppState) => T): T {
  const store = useAppStore();
  const select = () => selector(store.stateRef.current);
  return useSyncExternalStore(store.subscribe, select, select);
}

export function useApp(): AppContextValue {
  const value = useContext(AppContext);
  if (!value) throw new Error("useApp must be used inside <AppProvider>");
  return value;
}

/**
 * Some fields of the state, as one record that keeps its identity until one of them
 * changes; the view renders again only then. `patch` and the other actions come from
 * `useAppStore`.
 */
export function useAppFields<K extends keyof AppState>(...keys: K[]): Pick<AppState, K> {
  const store = useAppStore();
  const held = useRef<Pick<AppState, K> | null>(null);
  const select = () => {
    const state = store.stateRef.current;
    const last = held.current;
    if (last && keys.every((k) => last[k] === state[k])) return last;
    const next = {} as Pick<AppState, K>;
    for (const k of keys) next[k] = state[k];
    held.current = next;
    return next;
  };
  return useSyncExternalStore(store.subscribe, select, select);
}

/** The user the selected exchange acts for: the PMEX account on PMEX, else the OMS user. */
export function exchangeUser(s: Pick<AppState, "selectedExchange" | "user" | "pmexUser">): ClientUser | null {
  return s.selectedExchange === "PMEX" ? s.pmexUser : s.user;
}
