// The user's dashboard, inbox, alerts and own settings.
import type { OmsApi } from "../facade";

export function readDashboard(oms: OmsApi): Promise<unknown> {
  return oms.request<unknown>("POST", "/api/oms/dashboard", {});
}

export function readMessages(oms: OmsApi): Promise<unknown> {
  return oms.request("POST", "/api/oms/messages", {});
}

export function markMessageRead(oms: OmsApi, messageKey: unknown): Promise<unknown> {
  return oms.request("POST", "/api/oms/messages/read-state", { patch: { messageKey, read: true } });
}

/** Create, disable and the other alert actions share one path; the body says which. */
export function changePriceAlert(oms: OmsApi, body: Record<string, unknown>): Promise<unknown> {
  return oms.request("POST", "/api/oms/messages/price-alerts", body);
}

/** An empty patch reads the preferences. */
export function workspacePreferences(oms: OmsApi, patch: Record<string, unknown>): Promise<unknown> {
  return oms.request("POST", "/api/oms/workspace-preferences", patch);
}

export interface PasswordChange {
  username: unknown;
  currentPassword: string;
  newPassword: string;
  confirmPassword: string;
}

export function requestPasswordChange(oms: OmsApi, change: PasswordChange): Promise<unknown> {
  return oms.request("POST", "/api/auth/change-password", change);
}

export interface PinChange {
  username: unknown;
  password: string;
  currentPin: string;
  newPin: string;
  confirmPin: string;
}

export function requestPinChange(oms: OmsApi, change: PinChange): Promise<unknown> {
  return oms.request("POST", "/api/auth/change-pin", change);
}
