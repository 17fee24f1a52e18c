// How a mode shows itself and what it asks of the user, fixed when the mode's services
// are made. Views read these instead of asking which mode is on.
import { UAT_ACCOUNT_ID } from "../uat";

export type ServiceMode = "oms" | "design" | "uat" | "pmex";

export interface ModeBadge {
  text: string;
  tone: "demo" | "live" | "ok";
}

export interface FooterModeItem {
  text: string;
  dot: "demo" | "live";
  /** Shown in place of the engine's items (design mode has no engine). */
  alone: boolean;
}

export interface ModeTraits {
  /** The toolbar badge the mode fixes; null when the engine's trading state decides. */
  readonly badge: ModeBadge | null;
  readonly footerItem: FooterModeItem | null;
  /** Orders carry the trading PIN for the OMS; the mock and UAT's engine ask for none. */
  readonly needsTradingPin: boolean;
  /** Orders may be sent whatever the engine's trading status says. */
  readonly ordersAlwaysAllowed: boolean;
  /** The order windows' routing line when the mode fixes it; null: it follows live routing. */
  readonly routingLabel: string | null;
  /** The Order Ticket's mode line in place of the engine's routing state. */
  readonly ticketTag: { text: string; className?: string } | null;
  readonly pinPlaceholder: string;
  /** The access-token dialog's note on where the token comes from. */
  readonly tokenBanner: string | null;
  /**
   * Trading runs on the engine's test account without an OMS session: engine health
   * alone enables orders, and neither an engine 401 nor a session end signs the user out.
   */
  readonly engineTestAccount: boolean;
  /** What Market Watch names as its source when the mode has no market feed; null: the feed's status and MDGW. */
  readonly quoteSource: string | null;
  /** The cash withdrawal's PIN hint; null: none. */
  readonly withdrawalPinPlaceholder: string | null;
  /** What a sent account request shows when the answer carries no message of its own. */
  readonly requestSentText: string;
}

const OMS_TRAITS: ModeTraits = {
  badge: null,
  footerItem: null,
  needsTradingPin: true,
  ordersAlwaysAllowed: false,
  routingLabel: null,
  ticketTag: null,
  pinPlaceholder: "Required for live orders",
  tokenBanner: null,
  engineTestAccount: false,
  quoteSource: null,
  withdrawalPinPlaceholder: null,
  requestSentText: "Request submitted",
};

export const MODE_TRAITS: Readonly<Record<ServiceMode, ModeTraits>> = {
  oms: OMS_TRAITS,
  pmex: OMS_TRAITS,
  design: {
    badge: { text: "Design mode", tone: "demo" },
    footerItem: { text: "Design mode", dot: "demo", alone: true },
    needsTradingPin: false,
    ordersAlwaysAllowed: true,
    routingLabel: "Design mode",
    ticketTag: { text: "Design mode", className: "order-design" },
    pinPlaceholder: "Optional in design mode",
    tokenBanner: "Design mode active — showing mock NestJS access token.",
    engineTestAccount: false,
    quoteSource: "Demo quotes",
    withdrawalPinPlaceholder: "Optional in design mode",
    requestSentText: "Demo mode — request not executed",
  },
  uat: {
    ...OMS_TRAITS,
    badge: { text: "UAT trading", tone: "live" },
    footerItem: { text: `UAT ${UAT_ACCOUNT_ID}`, dot: "live", alone: false },
    needsTradingPin: false,
    ordersAlwaysAllowed: true,
    ticketTag: { text: `UAT · account ${UAT_ACCOUNT_ID}` },
    tokenBanner: "UAT Direct Mode — NestJS skipped for engine direct connection.",
    engineTestAccount: true,
  },
};
