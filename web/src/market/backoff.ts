// Wait before the next feed connection attempt: 800 ms growing by 1.6 each time, at most
// 12 s; `attempt` counts the failures since the last successful open.
export const FEED_RETRY_BASE_MS = 800;
export const FEED_RETRY_FACTOR = 1.6;
export const FEED_RETRY_MAX_MS = 12_000;

export function feedReconnectDelay(attempt: number): number {
  const n = Number.isFinite(attempt) && attempt > 0 ? attempt : 0;
  return Math.min(FEED_RETRY_MAX_MS, FEED_RETRY_BASE_MS * FEED_RETRY_FACTOR ** n);
}

/**
 * Wait before the n-th restart (n from 1) of a native stream that ended: 1, 2, 4, 8, then
 * 15 seconds. The PMEX market stream and the trading stream share it.
 */
export function restartDelayMs(n: number): number {
  return Math.min(1000 * 2 ** Math.min(Math.max(n, 1) - 1, 4), 15000);
}
