// The native commands the page may call: each name with the arguments it takes and what
// it resolves with. The bridge, the services and the test fakes all type against it, so a
// misspelt name or a missing argument fails the build rather than a call at run time.

/** `oms_request` and `engine_probe` answer with all four keys. */
export interface OmsRequestResult {
  ok: boolean;
  status: number;
  body: unknown;
  authError: string | null;
}

/** What `oms_download` resolves with (the design-mode download has the same keys). */
export interface OmsDownloadResult {
  ok: boolean;
  status: number;
  contentType: string | null;
  filename: string | null;
  base64: string | null;
  error: string | null;
  authError: string | null;
}

/** A PMEX gateway call: the gateway's answer body, handed on. */
export interface PmexAnswer {
  body?: unknown;
  [key: string]: unknown;
}

interface Command<A, R> {
  args: A;
  answer: R;
}

type NoArgs = Record<never, never>;

export interface CommandMap {
  oms_saved_server: Command<NoArgs, string | null>;
  oms_get_access_token: Command<NoArgs, unknown>;
  oms_health: Command<{ serverUrl: string }, unknown>;
  oms_session: Command<{ serverUrl: string }, unknown>;
  oms_login: Command<{ serverUrl: string; username: string; password: string; pin?: string | null }, unknown>;
  oms_logout: Command<{ serverUrl: string }, unknown>;
  oms_request: Command<{ serverUrl: string; method: string; path: string; body?: unknown }, OmsRequestResult>;
  oms_download: Command<{ serverUrl: string; method: string; path: string; body?: unknown }, OmsDownloadResult>;
  engine_probe: Command<
    {
      serverUrl: string;
      method: string;
      path: string;
      body?: unknown;
      auth?: string | null;
      origin?: string | null;
      csrf?: string | null;
    },
    OmsRequestResult
  >;
  oms_sse_start: Command<{ serverUrl: string; symbols?: string | null }, null>;
  oms_sse_stop: Command<NoArgs, null>;
  trading_ws_start: Command<{ engineUrl: string; origin?: string | null; cursor?: number | null }, null>;
  trading_ws_stop: Command<NoArgs, null>;
  pmex_health: Command<{ baseUrl?: string | null }, PmexAnswer | null>;
  pmex_login: Command<{ request: { baseUrl: string; account: number; password: string; server: string } }, PmexAnswer | null>;
  pmex_request: Command<{ method: string; path: string; body?: unknown }, PmexAnswer | null>;
  pmex_logout: Command<NoArgs, unknown>;
  pmex_market_ws_start: Command<{ symbols: string[]; interval?: number | null }, null>;
  pmex_market_ws_stop: Command<NoArgs, null>;
  workspace_load: Command<NoArgs, unknown>;
  workspace_save: Command<{ layout: unknown }, null>;
  workspace_clear: Command<NoArgs, null>;
  psx_stocks_fetch: Command<{ marketCode?: string | null }, unknown>;
  mdgw_mac_relay_test: Command<{ marketCode?: string | null; symbol?: string | null; runtimeEnginePath?: string | null }, unknown>;
}

export type CommandName = keyof CommandMap;
export type ArgsOf<K extends CommandName> = CommandMap[K]["args"];
export type AnswerOf<K extends CommandName> = CommandMap[K]["answer"];

/** Commands without required arguments may be called with none. */
type ArgsParam<K extends CommandName> = NoArgs extends ArgsOf<K> ? [args?: ArgsOf<K>] : [args: ArgsOf<K>];

/** One typed command call, as the bridge, a service or a fake answers it. */
export type InvokeFn = <K extends CommandName>(cmd: K, ...args: ArgsParam<K>) => Promise<AnswerOf<K>>;
