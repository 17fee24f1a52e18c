export {
  PAGE_LOCALE,
  PK_TIME_ZONE,
  errorText,
  formatCount,
  formatEpochSeconds,
  formatMoney,
  formatNumber,
  formatSigned,
  plainFixed,
  shownSign,
  userLocale,
} from "./text";
export { collator, dateTimeFormat, localeDateTime, localeNumber, numberFormat } from "./intl";
export { useAsync, useBusy, useDepsEpoch, type AsyncState } from "./hooks";
