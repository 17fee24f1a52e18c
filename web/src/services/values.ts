// Readers for the loosely typed values peers send (the OMS, the runtime engine, the PMEX
// gateway): one rule for what counts as a record, a list, a given or present value, a text
// and a number, so every panel reads the same answer the same way.

export type JsonRecord = Record<string, unknown>;

/** A plain object: not null and not a list. */
export function isRecord(value: unknown): value is JsonRecord {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** The value when it is a record, else an empty one. */
export function recordOf(value: unknown): JsonRecord {
  return isRecord(value) ? value : {};
}

/** The value when it is a list, else an empty one. */
export function listOf(value: unknown): unknown[] {
  return Array.isArray(value) ? value : [];
}

/** Each member of a list as a record (an empty one where a member is none); [] for no list. */
export function recordsOf(value: unknown): JsonRecord[] {
  return listOf(value).map(recordOf);
}

/** Neither absent nor null. */
export function given(value: unknown): boolean {
  return value !== undefined && value !== null;
}

/** Given, and not an empty text. */
export function present(value: unknown): boolean {
  return given(value) && value !== "";
}

/** The first argument that is present (see `present`), else undefined. */
export function firstPresent(...values: unknown[]): unknown {
  return values.find(present);
}

/** The value as text, or undefined when it is not given or its text is empty. */
export function textOf(value: unknown): string | undefined {
  if (!given(value)) return undefined;
  const text = String(value);
  return text === "" ? undefined : text;
}

/** The value when it is a non-empty text, else null. */
export function nonEmptyText(value: unknown): string | null {
  return typeof value === "string" && value !== "" ? value : null;
}

/**
 * The value as a finite number: a number, or a numeric text that is not blank. Booleans,
 * lists, blank texts, Infinity and junk are no number (undefined), never 0 or 1.
 */
export function finiteNumber(value: unknown): number | undefined {
  if (typeof value === "number") return Number.isFinite(value) ? value : undefined;
  if (typeof value !== "string" || value.trim() === "") return undefined;
  const n = Number(value);
  return Number.isFinite(n) ? n : undefined;
}

/** The ledger's debit and credit: a zero entry is no entry, so only a number other than 0 counts. */
export function nonZeroNumber(value: unknown): number | undefined {
  const n = finiteNumber(value);
  return n === 0 ? undefined : n;
}

/**
 * The text typed into a number field: a blank field means 0, a text that is no number
 * undefined. Unlike a peer's value, an empty field is a figure the user left at nothing.
 */
export function typedNumber(text: string): number | undefined {
  return text.trim() === "" ? 0 : finiteNumber(text);
}
