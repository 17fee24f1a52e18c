// The page's only door to native code. The native side injects `window.__QM_IPC__` into
// every window; messages travel as JSON text both ways so that object keys keep their
// order (a structured-clone hop would not).
import type { z } from "zod";

import { answerOf, type InvokeFn } from "./commands";
import { shellText } from "./schema";

export interface QmIpc {
  /** The label of the window this page runs in. */
  readonly label: string;
  /** Sends one JSON message; resolves with the reply as JSON text. */
  post(text: string): Promise<string>;
  /** Set by the page: native hands every event for this window to it. */
  onEvent?: ((name: string, payloadText: string) => void) | null;
}

declare global {
  interface Window {
    __QM_IPC__?: QmIpc;
  }
}

export const NOT_IN_SHELL = "The Quillmoor shell is not available in this page.";

export function isInShell(): boolean {
  return typeof window !== "undefined" && window.__QM_IPC__ != null && typeof window.__QM_IPC__.post === "function";
}

/** The bridge, or null outside the application (a plain browser, a test without a fake). */
export function bridge(): QmIpc | null {
  return isInShell() ? (window.__QM_IPC__ as QmIpc) : null;
}

/** The label of the current window, or null outside the shell. */
export function currentLabel(): string | null {
  const ipc = bridge();
  return ipc && typeof ipc.label === "string" ? ipc.label : null;
}

/**
 * The plain text of a rejection. Native rejects with an Error whose message is the text
 * the user should see; anything else is turned into text as it stands.
 */
export function rejectionText(reason: unknown): string {
  if (typeof reason === "string") return reason;
  if (reason instanceof Error) return reason.message;
  if (reason && typeof reason === "object" && typeof (reason as { message?: unknown }).message === "string") {
    return (reason as { message: string }).message;
  }
  return String(reason);
}

const unexpectedReply = (text: string) => `Unexpected reply from the shell: ${text.slice(0, 200)}`;

function parseReply(reply: unknown): unknown {
  // An empty reply means the call produced no value.
  if (reply === undefined || reply === null || reply === "") return null;
  if (typeof reply !== "string") throw unexpectedReply(String(reply));
  try {
    return JSON.parse(reply);
  } catch {
    throw unexpectedReply(reply);
  }
}

async function post(message: unknown): Promise<unknown> {
  const ipc = bridge();
  if (!ipc) throw NOT_IN_SHELL;
  let text: string;
  try {
    text = JSON.stringify(message);
  } catch (e) {
    throw `Arguments cannot be sent: ${rejectionText(e)}`;
  }
  let reply: unknown;
  try {
    reply = await ipc.post(text);
  } catch (e) {
    throw rejectionText(e);
  }
  return parseReply(reply);
}

export type CommandArgs = Record<string, unknown>;

/**
 * Calls one of the program's commands. Resolves with the parsed JSON value; rejects with
 * the plain rejection text (a string, not an Error), so callers can show it unchanged.
 */
export const invoke: InvokeFn = async (cmd, ...args) => answerOf(cmd, await invokeByName(cmd, args[0] ?? {}));

/** `invoke` for a name the command map does not know (the bridge's own checks answer it). */
export function invokeByName(cmd: string, args: CommandArgs = {}): Promise<unknown> {
  return post({ kind: "command", cmd, args });
}

/**
 * Calls one of the shell's own page functions (`window.title`, `event.listen`, ...).
 * `target` names the window it acts on; null is the calling window. Rejects like `invoke`.
 */
export function callShell(fn: string, args: CommandArgs = {}, target: string | null = null): Promise<unknown> {
  return post({ kind: "shell", fn, target, args });
}

/** `callShell` whose answer must fit the schema; one that does not rejects like a bad reply. */
export async function callShellFor<T>(schema: z.ZodType<T>, fn: string, args: CommandArgs = {}, target: string | null = null): Promise<T> {
  const reply = await callShell(fn, args, target);
  const read = schema.safeParse(reply);
  if (!read.success) throw unexpectedReply(JSON.stringify(reply) ?? String(reply));
  return read.data;
}

async function nothing(answer: Promise<unknown>): Promise<null> {
  await answer;
  return null;
}

export const appName = () => callShellFor(shellText, "app.name");
export const appVersion = () => callShellFor(shellText, "app.version");
export const appIdentifier = () => callShellFor(shellText, "app.identifier");

export const openUrl = (url: string) => nothing(callShell("opener.open_url", { url }));
export const revealItemInDir = (path: string) => nothing(callShell("opener.reveal_item_in_dir", { path }));
