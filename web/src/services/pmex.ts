// The PMEX gateway calls the sign-in screen and the session reset need. The native side
// holds the session token; the page only ever sees the gateway's answer bodies. PMEX is
// real in every mode: it has no design-mode mock.
import type { InvokeFn } from "../shell/commands";
import type { ServiceSettings } from "./settings";

export { DEFAULT_PMEX_API_URL } from "./settings";

export interface PmexLoginInput {
  account: number;
  password: string;
  server?: string;
}

export interface PmexClient {
  apiUrl(): string;
  setApiUrl(url: string): void;
  health(): Promise<unknown>;
  login(input: PmexLoginInput): Promise<unknown>;
  logout(): Promise<void>;
}

export function createPmexClient(invoke: InvokeFn, settings: ServiceSettings): PmexClient {
  return {
    apiUrl: () => settings.pmexApiUrl(),
    setApiUrl: (url) => settings.setPmexApiUrl(url),
    async health() {
      const result = await invoke("pmex_health", { baseUrl: settings.pmexApiUrl() });
      return result?.body ?? null;
    },
    async login(input) {
      const result = await invoke("pmex_login", {
        request: {
          baseUrl: settings.pmexApiUrl(),
          account: input.account,
          password: input.password,
          server: input.server ?? "PMEX-Demo",
        },
      });
      return result?.body ?? null;
    },
    async logout() {
      await invoke("pmex_logout", {});
    },
  };
}
