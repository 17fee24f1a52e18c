// The page's calls that start and stop the one OMS event stream go out one at a time, in
// the order the views made them, each after the previous one has finished: native runs
// them as independent tasks, so an earlier stop sent alongside a later start could land
// after it and end the stream the later view is waiting on.
//
// The stream belongs to the view whose start ran last. A view that ends while another
// view of this page still wants the stream hands it over instead of stopping it, so one
// board closing does not leave the other one without live data.
import type { InvokeFn } from "../shell/commands";

export interface SseArgs {
  serverUrl: string;
  symbols: string;
}

interface Wanting {
  args: SseArgs;
}

let queue: Promise<unknown> = Promise.resolve();
let owner: object | null = null;
let ownerArgs: SseArgs | null = null;
// Views of this page whose start has run and that have not ended, oldest first.
const wanting = new Map<object, Wanting>();

function enqueue<T>(step: () => Promise<T>): Promise<T> {
  const run = queue.then(step, step);
  queue = run.catch(() => undefined);
  return run;
}

async function stopQuietly(invoke: InvokeFn): Promise<void> {
  try {
    await invoke("oms_sse_stop");
  } catch {
    // A failed stop is never reported and never blocks what follows.
  }
}

const sameArgs = (a: SseArgs | null, b: SseArgs) => a !== null && a.serverUrl === b.serverUrl && a.symbols === b.symbols;

/**
 * Stops whatever stream runs, then starts one for `run`; skipped when `isCurrent` says
 * the run ended while it waited, so a view that came and went touches no stream.
 * Resolves with false when skipped; rejects with the start's failure.
 */
export function sseStart(invoke: InvokeFn, run: object, args: SseArgs, isCurrent: () => boolean): Promise<boolean> {
  return enqueue(async () => {
    if (!isCurrent()) return false;
    await stopQuietly(invoke);
    owner = run;
    ownerArgs = args;
    wanting.delete(run);
    wanting.set(run, { args });
    await invoke("oms_sse_start", { serverUrl: args.serverUrl, symbols: args.symbols });
    return true;
  });
}

/**
 * `run` no longer wants the stream. When it owns it, the newest other view of the page
 * that still wants one takes it over (restarted only when it asked for another stream);
 * when none is left the stream stops. Never rejects.
 */
export function sseRelease(invoke: InvokeFn, run: object): Promise<void> {
  return enqueue(async () => {
    wanting.delete(run);
    if (owner !== run) return;
    const heirs = [...wanting.entries()];
    const heir = heirs.length > 0 ? heirs[heirs.length - 1] : null;
    if (!heir) {
      owner = null;
      ownerArgs = null;
      await stopQuietly(invoke);
      return;
    }
    const [next, { args }] = heir;
    owner = next;
    if (sameArgs(ownerArgs, args)) return;
    ownerArgs = args;
    await stopQuietly(invoke);
    try {
      await invoke("oms_sse_start", { serverUrl: args.serverUrl, symbols: args.symbols });
    } catch {
      // The heir's own REST refresh keeps its rows current.
    }
  });
}

/** Resolves once every call queued so far has finished. */
export function sseIdle(): Promise<void> {
  return queue.then(() => undefined);
}

/** Forgets every view; for tests. */
export function resetSseSerial(): void {
  queue = Promise.resolve();
  owner = null;
  ownerArgs = null;
  wanting.clear();
}
