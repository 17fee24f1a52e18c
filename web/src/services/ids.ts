// Identifiers for engine commands and client orders.

function uuidHex(): string | null {
  try {
    const c = globalThis.crypto;
    if (c && typeof c.randomUUID === "function") return c.randomUUID().replace(/-/g, "");
  } catch {
    // randomUUID exists only in secure contexts; fall back below.
  }
  return null;
}

/** prefix + "-" + 32 hex digits (or clock + random), at most 64 characters. */
export function newCommandId(prefix = "cmd"): string {
  const random = uuidHex() ?? `${Date.now()}${Math.floor(Math.random() * 1_000_000)}`;
  return `${prefix}-${random}`.slice(0, 64);
}

/** prefix + 24 hex digits (or the clock), only [A-Za-z0-9_-], at most 32 characters. */
export function newClOrdId(prefix = "cl"): string {
  const random = uuidHex()?.slice(0, 24) ?? String(Date.now());
  return `${prefix}${random}`.replace(/[^A-Za-z0-9_-]/g, "").slice(0, 32);
}
