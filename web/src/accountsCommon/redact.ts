// Keeps secrets out of what a panel shows: answers, flashes, raw blocks and wire previews.
import { isRecord, present } from "../services/values";

export const REDACTED = "•••";

const SECRET_WORDS: ReadonlySet<string> = new Set(["pin", "password", "passwd", "secret", "token"]);

/** The words of a key: camelCase, snake_case, kebab-case and dotted names split apart. */
function keyWords(key: string): string[] {
  return key
    .replace(/([a-z0-9])([A-Z])/g, "$1 $2")
    .replace(/([A-Z]+)([A-Z][a-z])/g, "$1 $2")
    .split(/[^A-Za-z0-9]+/)
    .filter(Boolean)
    .map((w) => w.toLowerCase());
}

/** True for keys such as "pin", "tradingPin", "new_password", "clientSecret", "x-csrf-token". */
export function isSecretKey(key: string): boolean {
  return keyWords(key).some((w) => SECRET_WORDS.has(w) || (w.endsWith("s") && SECRET_WORDS.has(w.slice(0, -1))));
}

function usablePins(pins: readonly (string | null | undefined)[]): string[] {
  // Longest first, so a PIN that contains another is covered whole.
  return [...new Set(pins.filter((p): p is string => typeof p === "string" && p !== ""))].sort((a, b) => b.length - a.length);
}

/** The text with every occurrence of a typed PIN replaced. */
export function redactText(text: string, pins: readonly (string | null | undefined)[] = []): string {
  let out = text;
  for (const pin of usablePins(pins)) out = out.split(pin).join(REDACTED);
  return out;
}

/**
 * A copy of the value in which every value under a secret key, and every occurrence of a
 * typed PIN in a text, reads "•••". Cycles are cut rather than followed.
 */
export function redactValue(value: unknown, pins: readonly (string | null | undefined)[] = []): unknown {
  const list = usablePins(pins);
  const seen = new WeakSet<object>();
  const walk = (v: unknown): unknown => {
    if (typeof v === "string") return list.length ? redactText(v, list) : v;
    if (typeof v === "number" || typeof v === "bigint") return list.length ? redactedNumber(v, list) : v;
    if (v === null || typeof v !== "object") return v;
    if (seen.has(v)) return "[cycle]";
    seen.add(v);
    let out: unknown;
    if (Array.isArray(v)) {
      out = v.map(walk);
    } else if (isRecord(v)) {
      const copy: Record<string, unknown> = {};
      for (const [k, inner] of Object.entries(v)) {
        copy[k] = isSecretKey(k) && present(inner) ? REDACTED : walk(inner);
      }
      out = copy;
    } else {
      out = v;
    }
    seen.delete(v);
    return out;
  };
  return walk(value);
}

// A PIN typed as digits may come back from the server as a number.
function redactedNumber(n: number | bigint, pins: string[]): number | bigint | string {
  const text = String(n);
  const red = redactText(text, pins);
  return red === text ? n : red;
}
