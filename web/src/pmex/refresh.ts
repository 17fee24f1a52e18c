// Refresh-cycle guards: overlapping polls of one list never let an older answer win.

/**
 * Per list, answers apply in the order their requests were made: an answer older than
 * the one shown is dropped, and so is every answer to a request made before the list was
 * invalidated (a close or cancel that the old answer does not know of yet).
 */
export function createLatestGate() {
  let seq = 0;
  const applied = new Map<string, number>();
  return {
    begin(list: string): (apply: () => void) => boolean {
      const mine = ++seq;
      return (apply) => {
        if (mine <= (applied.get(list) ?? 0)) return false;
        applied.set(list, mine);
        apply();
        return true;
      };
    },
    invalidate(list: string): void {
      applied.set(list, ++seq);
    },
  };
}

export type LatestGate = ReturnType<typeof createLatestGate>;

/** Runs fn over items with at most `limit` calls in flight; results in item order. */
export async function mapLimited<T, R>(items: readonly T[], limit: number, fn: (item: T) => Promise<R>) {
  const results: PromiseSettledResult<R>[] = new Array(items.length);
  let next = 0;
  const worker = async () => {
    while (next < items.length) {
      const i = next++;
      try {
        results[i] = { status: "fulfilled", value: await fn(items[i]!) };
      } catch (reason) {
        results[i] = { status: "rejected", reason };
      }
    }
  };
  await Promise.all(Array.from({ length: Math.min(limit, items.length) }, worker));
  return results;
}
