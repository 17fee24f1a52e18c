// Path pieces built from ids the user or the server supplied. An empty id, "." or ".."
// would make the path name the whole collection (or the path above it), so such ids are
// refused before any request is sent.
export type Segment = { ok: true; segment: string } | { ok: false; error: string };

/** The id as one percent-encoded path segment, or the error to show instead. */
export function pathSegment(id: unknown, what = "Id"): Segment {
  const text = id === null || id === undefined ? "" : String(id).trim();
  if (text === "" || text === "." || text === "..") return { ok: false, error: `${what} is missing or invalid.` };
  return { ok: true, segment: encodeURIComponent(text) };
}

/** The account code as text, or null for absent, empty and the texts "null" and "undefined". */
export function accountCodeText(value: unknown): string | null {
  if (value === null || value === undefined) return null;
  if (typeof value !== "string" && typeof value !== "number") return null;
  const text = String(value).trim();
  return text === "" || text === "null" || text === "undefined" ? null : text;
}
