export { TradingPanel } from "./TradingPanel";
