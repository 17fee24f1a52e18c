// The Pakistan clock of the status footer. Apart from the rest of the helpers: the first
// formatter with a time zone loads the zone and calendar data, about 30 ms the first
// screen would otherwise spend before its first paint; only the workspace's chunk
// imports this module.
import { dateTimeFormat } from "./intl";
import { PAGE_LOCALE, PK_TIME_ZONE } from "./text";

const DASH = "—";

const pkClock = dateTimeFormat(PAGE_LOCALE, {
  timeZone: PK_TIME_ZONE,
  hour: "2-digit",
  minute: "2-digit",
  second: "2-digit",
  // "h23", not hour12: false, which prints "24:00:05" after midnight in some engines.
  hourCycle: "h23",
});

export function formatPkTime(date: Date | number): string {
  const d = date instanceof Date ? date : new Date(date);
  if (Number.isNaN(d.getTime())) return DASH;
  return pkClock.format(d);
}
