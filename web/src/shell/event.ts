// Shell events. Native hands each event once to the window (through `onEvent`); the
// window's hub fans it out to every handler registered for that name, in registration
// order, one event at a time in the order the events arrived.
import { NOT_IN_SHELL, bridge, callShell, callShellFor, type QmIpc } from "./core";
import { subscriptionId } from "./schema";

export interface ShellEvent<T> {
  event: string;
  payload: T;
  /** The id native gave this handler's subscription. */
  id: number;
}

export type EventHandler<T = unknown> = (event: ShellEvent<T>) => void;
export type UnlistenFn = () => void;

interface Subscription {
  id: number;
  handler: EventHandler<unknown>;
  active: boolean;
}

function parsePayload(text: unknown): unknown {
  if (typeof text !== "string") return text ?? null;
  if (text === "") return null;
  try {
    return JSON.parse(text);
  } catch {
    // Not JSON: hand the text over as it came.
    return text;
  }
}

/** The subscriptions of one window's bridge and the fan-out of its events. */
export class EventHub {
  private readonly subscriptions = new Map<string, Subscription[]>();

  constructor(private readonly ipc: QmIpc) {}

  /** Takes the bridge's events; again whenever something else took them meanwhile. */
  private attach(): void {
    if (this.ipc.onEvent !== this.deliver) this.ipc.onEvent = this.deliver;
  }

  private readonly deliver = (name: string, payloadText: string): void => {
    const list = this.subscriptions.get(name);
    if (!list || list.length === 0) return;
    const payload = parsePayload(payloadText);
    // A copy, so that handlers added while this event is delivered wait for the next one;
    // handlers removed meanwhile are skipped through their flag.
    for (const sub of list.slice()) {
      if (!sub.active) continue;
      try {
        sub.handler({ event: name, payload, id: sub.id });
      } catch (e) {
        // One failing handler must not keep the event from the others.
        console.error(`handler for event "${name}" failed`, e);
      }
    }
  };

  private remove(event: string, sub: Subscription): void {
    sub.active = false;
    const list = this.subscriptions.get(event);
    if (!list) return;
    const at = list.indexOf(sub);
    if (at >= 0) list.splice(at, 1);
    if (list.length === 0) this.subscriptions.delete(event);
  }

  async listen(event: string, handler: EventHandler): Promise<UnlistenFn> {
    this.attach();
    const id = await callShellFor(subscriptionId, "event.listen", { event });
    const sub: Subscription = { id, handler, active: true };
    const list = this.subscriptions.get(event);
    if (list) list.push(sub);
    else this.subscriptions.set(event, [sub]);
    return () => {
      if (!sub.active) return;
      this.remove(event, sub);
      // Nothing to do for the caller when native no longer knows the id.
      callShell("event.unlisten", { event, id }).catch(() => {});
    };
  }
}

// One hub per bridge: a window has one bridge for its lifetime, a test a fresh one each.
const hubs = new WeakMap<QmIpc, EventHub>();

/** The hub of this window's bridge, made on first use; null outside the shell. */
function eventHub(): EventHub | null {
  const ipc = bridge();
  if (!ipc) return null;
  let hub = hubs.get(ipc);
  if (!hub) {
    hub = new EventHub(ipc);
    hubs.set(ipc, hub);
  }
  return hub;
}

/**
 * Subscribes to an event. Resolves, once native has registered the subscription, with a
 * function that ends it; after that function has run the handler is never called again.
 * The payload is what native sent: the handler reads it through its own schema.
 */
export async function listen(event: string, handler: EventHandler): Promise<UnlistenFn> {
  const hub = eventHub();
  if (!hub) throw NOT_IN_SHELL;
  return hub.listen(event, handler);
}

/** The next event only, through any listen function; the returned function cancels the wait. */
export async function onceThrough<T>(
  listenFn: (event: string, handler: EventHandler<T>) => Promise<UnlistenFn>,
  event: string,
  handler: EventHandler<T>,
): Promise<UnlistenFn> {
  let fired = false;
  let unlisten: UnlistenFn | null = null;
  unlisten = await listenFn(event, (e) => {
    if (fired) return;
    fired = true;
    unlisten?.();
    handler(e);
  });
  if (fired) unlisten();
  return unlisten;
}

/** Like `listen`, for the next event only. The returned function cancels the wait. */
export function once(event: string, handler: EventHandler): Promise<UnlistenFn> {
  return onceThrough(listen, event, handler);
}

/** Sends an event to every window that listens to it, this one included. */
export function emit(event: string, payload?: unknown): Promise<void> {
  return callShell("event.emit", { event, payload: payload ?? null }).then(() => undefined);
}

/** Sends an event to the window with the given label only. */
export function emitTo(target: string, event: string, payload?: unknown): Promise<void> {
  return callShell("event.emit_to", { target, event, payload: payload ?? null }).then(() => undefined);
}
