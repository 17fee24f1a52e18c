export { mockCommand, DEMO_STOCK_ROWS } from "./mockCommand";
export { mockOmsResponse, mockDownload, type MockAnswer, type MockDownload } from "./mockOms";
export {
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
  type DemoStock,
  type DemoQuote,
} from "./demoData";
