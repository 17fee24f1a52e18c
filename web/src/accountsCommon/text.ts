// Text of loosely typed server values: nested objects and lists as JSON, never
// "[object Object]", and never a throw inside a render.
import { firstPresent } from "../services/values";
import { DASH } from "./formats";

/** JSON text of any value; a cycle shows as "[cycle]", a BigInt as its digits. */
export function jsonText(value: unknown, indent?: number): string {
  const path: object[] = [];
  function replacer(this: unknown, _key: string, v: unknown): unknown {
    if (typeof v === "bigint") return v.toString();
    if (v === null || typeof v !== "object") return v;
    // `this` is the holder: drop the ancestors we have left behind.
    while (path.length > 0 && path[path.length - 1] !== this) path.pop();
    if (path.includes(v)) return "[cycle]";
    path.push(v);
    return v;
  }
  try {
    const text = JSON.stringify(value, replacer, indent);
    return text ?? String(value);
  } catch {
    try {
      return String(value);
    } catch {
      return "";
    }
  }
}

/** One table cell or line value: "—" for nothing, JSON for objects and lists, else the text. */
export function cellText(value: unknown): string {
  if (value === null || value === undefined) return DASH;
  if (typeof value === "object") return jsonText(value);
  return String(value);
}

/** A cell that is "—" for an empty text too. */
export function textOrDash(value: unknown): string {
  return value === "" ? DASH : cellText(value);
}

/** The first of the values that is not absent, null or an empty text. */
export function firstText(...values: unknown[]): string | null {
  const v = firstPresent(...values);
  return v === undefined ? null : cellText(v);
}

/** Pretty JSON (two-space indent) cut to `max` characters. */
export function jsonPreview(value: unknown, max = 500): string {
  return jsonText(value, 2).slice(0, max);
}
