// The PMEX gateway calls the sign-in screen and the session reset need. The native side
// holds the session token; the page only ever sees the gateway's answer bodies.
import { invokeCommand } from "../services";

/** Must match the native default gateway address. */
export const DEFAULT_PMEX_API_URL = "http://127.0.0.1:8080/pmex";

let baseUrl = DEFAULT_PMEX_API_URL;

export function getPmexApiUrl(): string {
  return baseUrl;
}

export function setPmexApiUrl(url: string): void {
  let text = String(url ?? "").trim();
  if (!text) return;
  if (text.endsWith("/")) text = text.slice(0, -1);
  if (text) baseUrl = text;
}

interface PmexResult {
  body?: unknown;
}

export async function pmexHealth(): Promise<unknown> {
  const result = await invokeCommand("pmex_health", { baseUrl });
  return (result as PmexResult | null)?.body ?? null;
}

export async function pmexLogin(input: { account: number; password: string; server?: string }): Promise<unknown> {
  const result = await invokeCommand("pmex_login", {
    request: { baseUrl, account: input.account, password: input.password, server: input.server ?? "PMEX-Demo" },
  });
  return (result as PmexResult | null)?.body ?? null;
}

export async function pmexLogout(): Promise<void> {
  await invokeCommand("pmex_logout", {});
}
