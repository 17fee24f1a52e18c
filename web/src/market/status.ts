// Status values of the live market views and the words the user sees for them.

/** Known values; an SSE_STATUS message may carry any other text, shown as it is. */
export type MarketStreamStatus = "idle" | "connecting" | "live" | "stale" | "error" | "closed" | (string & {});

export type FeedStatus = "idle" | "connecting" | "live" | "error" | "closed";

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
