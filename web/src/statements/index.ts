// The statement panels.
export { DailyTradeReport, AccountStatement, OrderHistory, CashWithdrawalStatement } from "./StatementPanels";
export { useStatement, type StatementState, type Outcome } from "./useStatement";
export * from "./model";
