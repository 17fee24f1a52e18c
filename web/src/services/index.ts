// The page's services: the OMS facade, the runtime-engine client, the PMEX client, order
// routing and the design-mode mock, made per mode by `createServices`.

export { createServices, type Services, type ServiceMode, type ServiceEnv } from "./services";
export { ServicesProvider, useServices } from "./context";
export { MODE_TRAITS, type ModeTraits, type ModeBadge, type FooterModeItem } from "./modeTraits";
export {
  NO_SHOWCASE,
  type Showcase,
  type MarketSummary,
  type TradeLogEntry,
  type ActivityEntry,
  type MessageLine,
  type MessageTone,
  type OutstandingEntry,
} from "./showcase";
export {
  createServiceSettings,
  readEngineSetting,
  DEFAULT_ENGINE_URL,
  DEFAULT_ENGINE_ORIGIN,
  DEFAULT_PMEX_API_URL,
  ENGINE_URL_KEY,
  ENGINE_ORIGIN_KEY,
  type ServiceSettings,
} from "./settings";
export {
  createOmsApi,
  createDesignOmsApi,
  omsErrorMessage,
  toAccountRecord,
  type OmsApi,
  type OmsRequestResult,
  type OmsDownloadResult,
  type OmsTryResult,
  type AccountRecord,
  type AccountsResult,
  type AccountsQuery,
} from "./facade";
export {
  createEngineClient,
  probeTransport,
  mockEngineTransport,
  type EngineClient,
  type EngineOptions,
  type EngineResult,
  type EngineTransport,
} from "./engine";
export { createPmexClient, type PmexClient, type PmexLoginInput } from "./pmex";
export { ENGINE_ERROR_TEXTS, engineErrorCode, engineErrorMessage } from "./engineErrors";
export { engineHealthItem, engineReadyItem, tradingStatusItem, gatewayStateLabel, type StatusItem, type StatusTone } from "./engineStatus";
export { mapEngineOrderToRow, type EngineOrderRow } from "./engineOrders";
export { priceToTicks, ticksToDisplay, TICKS_PER_UNIT } from "./ticks";
export { newCommandId, newClOrdId } from "./ids";

export {
  routeOrderAction,
  ORDER_ACTIONS_PATH,
  SIMULATE_CANCEL_PATH,
  type OrderAction,
  type OrderActionName,
  type RouteOptions,
  type RouteServices,
  type ActionResult,
  type ActionReceipt,
  type ActionCommand,
  type OrderNoResult,
} from "./routing";
export { buildOrderDraft, type OrderDraft, type DraftInput, type OrderSide, type OrderClass, type TimeInForce } from "./orderDraft";
export { promptTradingPin, DEFAULT_PIN_PROMPT } from "./pinPrompt";

export {
  mockCommand,
  mockOmsResponse,
  mockDownload,
  demoUser,
  demoAccount,
  demoStocks,
  demoQuote,
  demoPositions,
  demoAccountSummary,
  demoOrders,
  demoTrades,
  demoMessages,
  demoFundamentals,
  DEMO_ACCESS_TOKEN,
  DEMO_STOCK_ROWS,
  type MockAnswer,
  type MockDownload,
  type DemoStock,
  type DemoQuote,
} from "./mock";
export * from "./calls";
