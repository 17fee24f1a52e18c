// The PMEX services: the sign-in calls and every gateway call of the terminal, on the
// window's gateway client. The native side holds the session token; the page only ever
// sees the gateway's answer bodies. PMEX is real in every mode: it has no design-mode mock.
import { createPmexGateway, type PmexGateway } from "./pmexGateway";
import type { InvokeFn } from "../shell/commands";
import { isInShell } from "../shell/core";
import type { ServiceSettings } from "./settings";

export { DEFAULT_PMEX_API_URL } from "./settings";

export interface PmexLoginInput {
  account: number;
  password: string;
  server?: string;
}

export interface PmexClient extends PmexGateway {
  apiUrl(): string;
  setApiUrl(url: string): void;
  health(): Promise<unknown>;
  login(input: PmexLoginInput): Promise<unknown>;
  logout(): Promise<void>;
}

export function createPmexClient(invoke: InvokeFn, settings: ServiceSettings, inShell: () => boolean = isInShell): PmexClient {
  const gateway = createPmexGateway({
    invoke,
    inShell,
    baseUrl: { get: () => settings.pmexApiUrl(), set: (url) => settings.setPmexApiUrl(url) },
  });
  return {
    ...gateway,
    apiUrl: gateway.getPmexApiUrl,
    setApiUrl: gateway.setPmexApiUrl,
    health: gateway.pmexHealth,
    login: gateway.pmexLogin,
    logout: async () => {
      await gateway.pmexLogout();
    },
  };
}
