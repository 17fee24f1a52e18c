// The engine's error replies as user texts.

import { omsErrorMessage } from "./facade";
import { engineErrorCodeSchema } from "./schema";

export const ENGINE_ERROR_TEXTS: Readonly<Record<string, string>> = {
  tgw_down: "Exchange gateway down — retryable",
  mdgw_down: "Market data gateway down — retryable",
  not_ready: "Trading not ready",
  session_unavailable: "Session unavailable — retryable",
  csrf_failed: "CSRF check failed",
  unauthenticated: "Please sign in again",
  unknown_order: "Order not found",
};

/** The engine's error code of a reply, or null. */
export function engineErrorCode(body: unknown, status: unknown): string | null {
  return engineErrorCodeSchema.parse(body) ?? (status === 401 ? "unauthenticated" : null);
}

/** The fixed text of the code of a reply when there is one. */
export function engineCodeText(code: string | null): string | null {
  return code !== null && Object.hasOwn(ENGINE_ERROR_TEXTS, code) ? ENGINE_ERROR_TEXTS[code]! : null;
}

export interface EngineReplyLike {
  status?: number;
  body?: unknown;
  authError?: string | null;
}

/** The user text of a failed engine result. */
export function engineErrorMessage(result: EngineReplyLike | null | undefined): string {
  return engineCodeText(engineErrorCode(result?.body, result?.status)) ?? omsErrorMessage(result ?? {});
}
