// The services of one window for one mode, made once when the mode is entered: the real
// OMS, design mode (the built-in mock answers), UAT (the engine's test account, no OMS
// session) or PMEX. Views receive them through `useServices` and never ask which mode
// is on to decide where a call goes.
import type { AnswerOf, CommandName, InvokeFn } from "../shell/commands";
import { invoke as nativeInvoke } from "../shell/core";
import { UAT_ACCOUNT_ID } from "../uat";
import { createEngineClient, mockEngineTransport, probeTransport, type EngineClient } from "./engine";
import { createDesignOmsApi, createOmsApi, type OmsApi } from "./facade";
import { mockCommand } from "./mock";
import { DESIGN_SHOWCASE } from "./mock/showcase";
import { createPmexClient, type PmexClient } from "./pmex";
import type { ServiceSettings } from "./settings";
import { NO_SHOWCASE, type Showcase } from "./showcase";
import { MODE_TRAITS, type ModeTraits, type ServiceMode } from "./modeTraits";

export type { ServiceMode };

export interface Services {
  readonly mode: ServiceMode;
  /** A native command, or in design mode the mock's answer to it. */
  readonly invoke: InvokeFn;
  readonly oms: OmsApi;
  readonly engine: EngineClient;
  readonly pmex: PmexClient;
  readonly settings: ServiceSettings;
  /** Streams and polls have a server behind them (not in design mode). */
  readonly live: boolean;
  /** The one engine account UAT trades for, whatever account a view picked. */
  readonly fixedEngineAccount: string | null;
  /** Sign-out ends the OMS session (UAT has none). */
  readonly endsOmsSession: boolean;
  /** What the views without a data source show: demo lines in design mode, nothing otherwise. */
  readonly showcase: Showcase;
  readonly traits: ModeTraits;
}

export interface ServiceEnv {
  settings: ServiceSettings;
  /** The native bridge; tests may hand in a fake. */
  invoke?: InvokeFn;
  /** An OMS answer reporting an authentication failure ends the window's session. */
  onAuthError?: () => void;
}

// The layout file and the PMEX gateway are real even in design mode: a design session
// keeps its layout, and the PMEX terminal has no mock behind it.
const ALWAYS_NATIVE: ReadonlySet<CommandName> = new Set<CommandName>([
  "workspace_load",
  "workspace_save",
  "workspace_clear",
  "pmex_health",
  "pmex_login",
  "pmex_request",
  "pmex_logout",
  "pmex_market_ws_start",
  "pmex_market_ws_stop",
]);

function designInvoke(native: InvokeFn): InvokeFn {
  return ((cmd: CommandName, ...args: [never]) =>
    ALWAYS_NATIVE.has(cmd) ? native(cmd, ...args) : mockCommand<AnswerOf<typeof cmd>>(cmd)) as InvokeFn;
}

export function createServices(mode: ServiceMode, env: ServiceEnv): Services {
  const native = env.invoke ?? nativeInvoke;
  const { settings } = env;
  const design = mode === "design";
  const invoke = design ? designInvoke(native) : native;
  return {
    mode,
    invoke,
    // UAT mode has no OMS session to end: an OMS auth failure there stays with the caller.
    oms: design
      ? createDesignOmsApi()
      : createOmsApi({ invoke, serverUrl: settings.omsServerUrl, onAuthError: mode === "uat" ? undefined : env.onAuthError }),
    engine: createEngineClient({
      transport: design ? mockEngineTransport : probeTransport(invoke, settings),
      settings,
      uat: mode === "uat",
      design,
    }),
    // A bridge handed in (a test's fake) counts as the shell.
    pmex: createPmexClient(native, settings, env.invoke ? () => true : undefined),
    settings,
    live: !design,
    fixedEngineAccount: mode === "uat" ? UAT_ACCOUNT_ID : null,
    endsOmsSession: mode !== "uat",
    showcase: design ? DESIGN_SHOWCASE : NO_SHOWCASE,
    traits: MODE_TRAITS[mode],
  };
}
