// Exposure Watch and Cash Withdrawal Request.
export { ExposureWatch } from "./ExposureWatch";
export { CashWithdrawalRequest } from "./CashWithdrawalRequest";
export { AccountSelect } from "./AccountSelect";
export { useAccountDetail, type AccountDetail } from "./useAccountDetail";
export * from "./model";
