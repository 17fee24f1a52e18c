// How a window the page opened starts: from its browser-storage record alone.
import { readOrderAction, readOrderTicket, readWatchSelection, type AppState, type ClientUser } from "../app/store";
import type { Services } from "../services";
import { setUatActive } from "../uat";
import { groupLabel, panelLabel, readFloatRecord, type FloatRecord } from "../workspace/records";

export const NO_SESSION_TEXT = "This floating window has no session data. Close it and undock again.";
export const NO_TICKET_TEXT = "This window has no ticket data. Close it and open again from the toolbar.";

/** The window's label from its page query. */
export function floatLabel(kind: string, id: string | null): string {
  if (kind === "panel") return panelLabel(id || "unknown");
  if (kind === "group") return groupLabel(id || "unknown");
  return kind;
}

export function missingRecordText(kind: string): string {
  return kind === "panel" || kind === "group" ? NO_SESSION_TEXT : NO_TICKET_TEXT;
}

const orNull = (v: unknown) => (v === undefined ? null : v);

/** The application state a record gives, before the session check. */
export function stateFromRecord(record: FloatRecord): Partial<AppState> {
  return {
    serverUrl: typeof record.serverUrl === "string" ? record.serverUrl : "",
    engineUrl: typeof record.engineUrl === "string" ? record.engineUrl : "",
    demoMode: Boolean(record.demoMode),
    uatMode: Boolean(record.uatMode),
    liveEnabled: Boolean(record.liveEnabled),
    tradable: Boolean(record.tradable),
    marketCode: typeof record.marketCode === "string" && record.marketCode ? record.marketCode : "REG",
    selectedAccountCode: orNull(record.selectedAccountCode) as string | null,
    selectedClientCode: orNull(record.selectedClientCode) as string | null,
    watchSelection: readWatchSelection(record.watchSelection),
    user: orNull(record.user) as ClientUser | null,
    orderTicket: readOrderTicket(record.orderTicket),
    orderActionModal: readOrderAction(record.orderActionModal),
  };
}

/**
 * The check confirms the user the record carried: the window keeps that record, so every
 * window of one session names the user alike (sign-in names a user by code, the session
 * check by the server's display name).
 */
function sameUser(recorded: ClientUser | null, checked: ClientUser): boolean {
  return recorded !== null && Boolean(checked.id) && recorded.id === checked.id && recorded.username === checked.username;
}

export type BootOutcome = { state: Partial<AppState> } | { error: string };

/**
 * Reads the record, applies its addresses to the services and checks the OMS session
 * once. The mode (design, UAT) follows the state the outcome patches in.
 */
export async function bootstrapFloat(kind: string, label: string, services: Pick<Services, "invoke" | "settings">): Promise<BootOutcome> {
  const record = readFloatRecord(label);
  if (!record) return { error: missingRecordText(kind) };
  try {
    if (record.serverUrl) services.settings.setOmsServerUrl(record.serverUrl);
    if (record.engineUrl) services.settings.setEngineUrl(record.engineUrl);
    if (record.uatMode === true) setUatActive(true);
    const state = stateFromRecord(record);
    if (!state.demoMode && !state.uatMode && state.serverUrl) {
      try {
        const answer = await services.invoke("oms_session", { serverUrl: state.serverUrl });
        if (answer && answer.state === "authenticated" && answer.user) {
          state.user = sameUser(state.user ?? null, answer.user) ? state.user : answer.user;
          state.demoMode = false;
          if (!state.selectedAccountCode) state.selectedAccountCode = answer.user.accountCodes?.[0] ?? null;
        }
      } catch {
        // The recorded user stays.
      }
    }
    return { state };
  } catch (error) {
    return { error: error instanceof Error ? error.message : String(error) };
  }
}
