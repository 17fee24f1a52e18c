// A stand-in for the native bridge: records every message the page posts, answers from
// a table of handlers and delivers events the way native does (only to a window that
// listens to them, later than the call that caused them).
import type { ArgsOf, CommandName } from "../shell/commands";
import type { QmIpc } from "../shell/core";

export interface Message {
  kind: "command" | "shell";
  cmd?: string;
  fn?: string;
  target?: string | null;
  args: Record<string, unknown>;
}

/** Answers one message: a value or a promise of one (sent as JSON text), or a thrown text (a rejection). */
export type Responder = (msg: Message) => unknown;

export class ShellError extends Error {}

export interface FakeIpc {
  ipc: QmIpc;
  /** The texts the page posted, in order. */
  sent: string[];
  messages(): Message[];
  /** Messages of one function or command, in order. */
  calls(name: string): Message[];
  /**
   * A command's answers, its arguments typed by the command map; any other name is a shell
   * function. Answers are what native may send: the page reads them through its schemas.
   */
  on<K extends CommandName>(name: K, responder: (msg: Message & { args: ArgsOf<K> }) => unknown): void;
  on<N extends string>(name: N extends CommandName ? never : N, responder: Responder): void;
  /** Delivers an event to the page now, as native would (only when it is listened to). */
  fire(event: string, payloadText: string): boolean;
  listening(event: string): boolean;
}

export function installFakeIpc(label = "main"): FakeIpc {
  const sent: string[] = [];
  const responders = new Map<string, Responder>();
  const listened = new Map<string, Set<number>>();
  let nextId = 1;

  const ipc: QmIpc = {
    label,
    onEvent: null,
    async post(text: string): Promise<string> {
      sent.push(text);
      const msg = JSON.parse(text) as Message;
      const name = (msg.kind === "command" ? msg.cmd : msg.fn) ?? "";
      const custom = responders.get(name);
      let value: unknown;
      try {
        value = custom ? custom(msg) : builtIn(msg, name);
        // Responders may answer later; sync answers keep their timing.
        if (value instanceof Promise) value = await value;
      } catch (e) {
        throw new ShellError(e instanceof Error ? e.message : String(e));
      }
      return JSON.stringify(value ?? null);
    },
  };

  function builtIn(msg: Message, name: string): unknown {
    switch (name) {
      case "event.listen": {
        const id = nextId++;
        const event = String(msg.args.event);
        if (!listened.has(event)) listened.set(event, new Set());
        listened.get(event)!.add(id);
        return id;
      }
      case "event.unlisten":
        listened.get(String(msg.args.event))?.delete(Number(msg.args.id));
        return null;
      case "event.emit": {
        const event = String(msg.args.event);
        const payload = JSON.stringify(msg.args.payload ?? null);
        setTimeout(() => fake.fire(event, payload), 0);
        return null;
      }
      case "window.create":
        // No windows of its own here unless a test answers for them.
        throw new Error("window creation is not available here");
      default:
        if (msg.kind === "command") throw `Command ${name} not found`;
        return null;
    }
  }

  const fake: FakeIpc = {
    ipc,
    sent,
    messages: () => sent.map((t) => JSON.parse(t) as Message),
    calls: (name) => fake.messages().filter((m) => (m.kind === "command" ? m.cmd : m.fn) === name),
    on: (name: string, responder: Responder) => void responders.set(name, responder),
    listening: (event) => (listened.get(event)?.size ?? 0) > 0,
    fire(event, payloadText) {
      if (!fake.listening(event) || !ipc.onEvent) return false;
      ipc.onEvent(event, payloadText);
      return true;
    },
  };
  window.__QM_IPC__ = ipc;
  return fake;
}

export function removeFakeIpc(): void {
  delete window.__QM_IPC__;
}

/** Lets pending promise callbacks and zero-delay timers run. */
export async function settle(rounds = 3): Promise<void> {
  for (let i = 0; i < rounds; i++) await new Promise((r) => setTimeout(r, 0));
}
