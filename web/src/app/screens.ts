// Which screen a window shows; first match wins.
import type { AppState } from "./store";

export type Screen = "boot" | "ghost" | "float" | "exchange" | "pmex-login" | "workspace" | "oms-login";

/** The `float` query parameter; an empty value counts as none. */
export function floatParam(search: string): string | null {
  const value = new URLSearchParams(search).get("float");
  return value ? value : null;
}

export function chooseScreen(input: {
  booted: boolean;
  float: string | null;
  state: Pick<AppState, "selectedExchange" | "pmexAuthenticated" | "user">;
}): Screen {
  const { booted, float, state } = input;
  if (!booted) return "boot";
  if (float === "tab-ghost") return "ghost";
  if (float) return "float";
  if (state.selectedExchange === null) return "exchange";
  if (state.selectedExchange === "PMEX") return state.pmexAuthenticated ? "workspace" : "pmex-login";
  if (state.user) return "workspace";
  return "oms-login";
}
