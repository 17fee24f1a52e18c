// Status values of the live market views and the words the user sees for them.

/**
 * One status for every market source: the feed socket moves through idle, connecting,
 * live, error and closed; the OMS event stream adds stale and may carry any other text in
 * an SSE_STATUS message, shown as it is.
 */
export type MarketStatus = "idle" | "connecting" | "live" | "stale" | "error" | "closed" | (string & {});

const LABELS: Record<string, string> = {
  live: "Live",
  connecting: "Connecting",
  stale: "Stale",
  error: "Error",
  closed: "Reconnecting",
  idle: "Idle",
};

export function feedStatusLabel(status: unknown): string {
  const text = status === undefined || status === null ? "" : String(status);
  return Object.prototype.hasOwnProperty.call(LABELS, text) ? LABELS[text] : text;
}
