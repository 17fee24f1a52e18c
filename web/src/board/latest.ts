// Keeps only the newest of overlapping requests: each start makes every earlier one stale,
// so a slow answer for a symbol the user has already left can never overwrite the new one.
export class LatestRequest {
  private current = 0;

  /** Starts a request; the returned check is true while it is still the newest. */
  begin(): () => boolean {
    const mine = ++this.current;
    return () => this.current === mine;
  }

  /** Makes every request started so far stale (the view is going away). */
  cancel(): void {
    this.current++;
  }
}

/**
 * Runs `load` and hands its outcome to `apply` only when no newer request began meanwhile.
 * The outcome is { body } or { error } with the failure's text.
 */
export async function loadLatest<T>(
  latest: LatestRequest,
  load: () => Promise<T>,
  apply: (outcome: { body: T } | { error: string }) => void,
  errorOf: (e: unknown) => string,
): Promise<void> {
  const stillCurrent = latest.begin();
  let outcome: { body: T } | { error: string };
  try {
    outcome = { body: await load() };
  } catch (e) {
    outcome = { error: errorOf(e) };
  }
  if (stillCurrent()) apply(outcome);
}
