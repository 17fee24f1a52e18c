export {
  PAGE_LOCALE,
  PK_TIME_ZONE,
  errorText,
  formatCount,
  formatEpochSeconds,
  formatMoney,
  formatNumber,
  formatPkTime,
  userLocale,
} from "./text";
export { useAsync, useBusy, type AsyncState } from "./hooks";
