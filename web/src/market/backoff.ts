// Wait before the next feed connection attempt: 800 ms growing by 1.6 each time, at most
// 12 s; `attempt` counts the failures since the last successful open.
export const FEED_RETRY_BASE_MS = 800;
export const FEED_RETRY_FACTOR = 1.6;
export const FEED_RETRY_MAX_MS = 12_000;

export function feedReconnectDelay(attempt: number): number {
  const n = Number.isFinite(attempt) && attempt > 0 ? attempt : 0;
  return Math.min(FEED_RETRY_MAX_MS, FEED_RETRY_BASE_MS * FEED_RETRY_FACTOR ** n);
}
