// One Intl formatter per locale and options for the whole page. Building a formatter (or
// calling toLocaleString, which builds one each time) looks the locale up, and in the web
// view that costs about a hundred times more than formatting a number with a kept one.
type Options = Record<string, unknown>;

function cacheKey(locale: string | undefined, options: Options | undefined): string {
  if (!options) return `${locale ?? ""}|`;
  const keys = Object.keys(options)
    .filter((k) => options[k] !== undefined)
    .sort();
  return `${locale ?? ""}|${keys.map((k) => `${k}=${String(options[k])}`).join(",")}`;
}

function cached<F, O extends object>(make: (locale: string | undefined, options: O | undefined) => F) {
  const kept = new Map<string, F>();
  return (locale?: string, options?: O): F => {
    const key = cacheKey(locale, options as Options | undefined);
    let format = kept.get(key);
    if (format === undefined) {
      format = make(locale, options);
      kept.set(key, format);
    }
    return format;
  };
}

/** The kept `Intl.NumberFormat` for a locale (undefined: the web view's default) and options. */
export const numberFormat = cached<Intl.NumberFormat, Intl.NumberFormatOptions>(
  (locale, options) => new Intl.NumberFormat(locale, options),
);

/** The kept `Intl.DateTimeFormat` for a locale and options. */
export const dateTimeFormat = cached<Intl.DateTimeFormat, Intl.DateTimeFormatOptions>(
  (locale, options) => new Intl.DateTimeFormat(locale, options),
);

/** The kept `Intl.Collator` for a locale and options. */
export const collator = cached<Intl.Collator, Intl.CollatorOptions>((locale, options) => new Intl.Collator(locale, options));

const COMPONENTS = [
  "weekday",
  "era",
  "year",
  "month",
  "day",
  "dayPeriod",
  "hour",
  "minute",
  "second",
  "fractionalSecondDigits",
  "dateStyle",
  "timeStyle",
] as const;

// Date#toLocaleString shows date and time when the options name no field; a formatter
// built from the same options alone would show the date only.
function withDateAndTime(options: Intl.DateTimeFormatOptions | undefined): Intl.DateTimeFormatOptions {
  const given = options ?? {};
  if (COMPONENTS.some((k) => (given as Options)[k] !== undefined)) return given;
  return { ...given, year: "numeric", month: "numeric", day: "numeric", hour: "numeric", minute: "numeric", second: "numeric" };
}

/** What `date.toLocaleString(locale, options)` prints, through a kept formatter. */
export function localeDateTime(date: Date, locale?: string, options?: Intl.DateTimeFormatOptions): string {
  return dateTimeFormat(locale, withDateAndTime(options)).format(date);
}

/** What `value.toLocaleString(locale)` prints for a number, through a kept formatter. */
export function localeNumber(value: number, locale?: string): string {
  return numberFormat(locale).format(value);
}
