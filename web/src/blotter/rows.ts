// Engine order lists as blotter rows, and whose orders the blotter asks for.
import type { AppState } from "../app/store";
import { mapEngineOrderToRow, type EngineOrderRow } from "../services";
import { listOf, recordOf } from "../services/values";
import { newestFirst } from "./newestFirst";

/** An engine order list, bare or under `orders`, as blotter rows, newest first. */
export function engineRows(body: unknown): EngineOrderRow[] {
  const list = Array.isArray(body) ? body : listOf(recordOf(body).orders);
  return newestFirst(list.map(mapEngineOrderToRow).filter((r): r is EngineOrderRow => r !== null));
}

/** The account whose orders the blotter fetches: the selected one, else the user's first. */
export function blotterAccountId(state: Pick<AppState, "selectedAccountCode" | "user">): string | null {
  const firstCode = Array.isArray(state.user?.accountCodes) ? state.user.accountCodes[0] : undefined;
  return state.selectedAccountCode || firstCode || null;
}
