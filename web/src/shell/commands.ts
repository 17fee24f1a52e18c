// The native commands the page may call: each name with the arguments it takes and what
// it resolves with. The bridge, the services and the test fakes all type against it, so a
// misspelt name or a missing argument fails the build rather than a call at run time.
// Each answer is read through its schema as it arrives, so the types below hold.
import type { z } from "zod";

import {
  anything,
  omsDownloadResultSchema,
  omsHealthResultSchema,
  omsLoginResultSchema,
  omsRequestResultSchema,
  omsSessionResultSchema,
  pmexAnswerSchema,
  textOrNothing,
} from "./schema";

/** `oms_request` and `engine_probe` answer with all four keys. */
export type OmsRequestResult = z.infer<typeof omsRequestResultSchema>;
/** What `oms_download` resolves with (the design-mode download has the same keys). */
export type OmsDownloadResult = z.infer<typeof omsDownloadResultSchema>;
/** A PMEX gateway call: the gateway's answer body, handed on. */
export type PmexAnswer = NonNullable<z.infer<typeof pmexAnswerSchema>>;
export type OmsSessionResult = z.infer<typeof omsSessionResultSchema>;
export type OmsLoginResult = z.infer<typeof omsLoginResultSchema>;
export type OmsHealthResult = z.infer<typeof omsHealthResultSchema>;

interface Command<A, R> {
  args: A;
  answer: R;
}

type NoArgs = Record<never, never>;

export interface CommandMap {
  oms_saved_server: Command<NoArgs, string | null>;
  oms_get_access_token: Command<NoArgs, string | null>;
  oms_health: Command<{ serverUrl: string }, OmsHealthResult>;
  oms_session: Command<{ serverUrl: string }, OmsSessionResult>;
  oms_login: Command<{ serverUrl: string; username: string; password: string; pin?: string | null }, OmsLoginResult>;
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
  oms_sse_start: Command<{ serverUrl: string; symbols?: string | null }, unknown>;
  oms_sse_stop: Command<NoArgs, unknown>;
  trading_ws_start: Command<{ engineUrl: string; origin?: string | null; cursor?: number | null }, unknown>;
  trading_ws_stop: Command<NoArgs, unknown>;
  pmex_health: Command<{ baseUrl?: string | null }, PmexAnswer | null>;
  pmex_login: Command<{ request: { baseUrl: string; account: number; password: string; server: string } }, PmexAnswer | null>;
  pmex_request: Command<{ method: string; path: string; body?: unknown }, PmexAnswer | null>;
  pmex_logout: Command<NoArgs, unknown>;
  pmex_market_ws_start: Command<{ symbols: string[]; interval?: number | null }, unknown>;
  pmex_market_ws_stop: Command<NoArgs, unknown>;
  network_prepare: Command<NoArgs, unknown>;
  workspace_load: Command<NoArgs, unknown>;
  workspace_save: Command<{ layout: unknown }, unknown>;
  workspace_clear: Command<NoArgs, unknown>;
  psx_stocks_fetch: Command<{ marketCode?: string | null }, unknown>;
  mdgw_mac_relay_test: Command<{ marketCode?: string | null; symbol?: string | null; runtimeEnginePath?: string | null }, unknown>;
}

export type CommandName = keyof CommandMap;

/** How each command's answer is read. */
export const commandAnswers: { [K in CommandName]: z.ZodType<CommandMap[K]["answer"]> } = {
  oms_saved_server: textOrNothing,
  oms_get_access_token: textOrNothing,
  oms_health: omsHealthResultSchema,
  oms_session: omsSessionResultSchema,
  oms_login: omsLoginResultSchema,
  oms_logout: anything,
  oms_request: omsRequestResultSchema,
  oms_download: omsDownloadResultSchema,
  engine_probe: omsRequestResultSchema,
  oms_sse_start: anything,
  oms_sse_stop: anything,
  trading_ws_start: anything,
  trading_ws_stop: anything,
  pmex_health: pmexAnswerSchema,
  pmex_login: pmexAnswerSchema,
  pmex_request: pmexAnswerSchema,
  pmex_logout: anything,
  pmex_market_ws_start: anything,
  pmex_market_ws_stop: anything,
  network_prepare: anything,
  workspace_load: anything,
  workspace_save: anything,
  workspace_clear: anything,
  psx_stocks_fetch: anything,
  mdgw_mac_relay_test: anything,
};

/** A command's answer as its schema reads it. */
export function answerOf<K extends CommandName>(cmd: K, value: unknown): AnswerOf<K> {
  return commandAnswers[cmd].parse(value);
}
export type ArgsOf<K extends CommandName> = CommandMap[K]["args"];
export type AnswerOf<K extends CommandName> = CommandMap[K]["answer"];

/** Commands without required arguments may be called with none. */
type ArgsParam<K extends CommandName> = NoArgs extends ArgsOf<K> ? [args?: ArgsOf<K>] : [args: ArgsOf<K>];

/** One typed command call, as the bridge, a service or a fake answers it. */
export type InvokeFn = <K extends CommandName>(cmd: K, ...args: ArgsParam<K>) => Promise<AnswerOf<K>>;
