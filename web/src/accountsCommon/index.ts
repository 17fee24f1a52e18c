// Helpers shared by the account, trading, report, statement, message and settings panels:
// the redaction of secrets, the text of nested values, their money and count cells, safe
// path pieces and the account drop-down. One copy here; those panels import from here.
export { REDACTED, isSecretKey, redactText, redactValue } from "./redact";
export { jsonText, cellText, textOrDash, firstText, jsonPreview } from "./text";
export { DASH, money, fixed, count, plCell, moneyIfNonZero, typedAmount } from "./formats";
export { pathSegment, accountCodeText, type Segment } from "./paths";
export { accountOptions, settleAccount, type AccountOption } from "./accounts";
export { useFollowedAccount } from "./hooks";
