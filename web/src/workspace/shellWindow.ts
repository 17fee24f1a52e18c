// Opening and finding the application's own windows through the shell.
import { isInShell, loadWebviewWindowApi, loadWindowApi } from "../shell";
import type { Window as ShellWindow } from "../shell/window";
import { floatPageUrl } from "./records";

export const CREATE_WAIT_MS = 2500;
export const MIN_WIDTH = 360;
export const MIN_HEIGHT = 280;

const LABEL = /^(order-ticket|bunch-order|change-order|cancel-order|tab-drag-ghost|(group|panel)-[A-Za-z0-9_-]{1,100})$/;

/** Only the window kinds this page opens, with the shell's label alphabet. */
export function isFloatLabel(label: string): boolean {
  return LABEL.test(label);
}

export interface WindowSpec {
  title: string;
  width: number;
  height: number;
  kind: string;
  query?: Record<string, string>;
}

export function inShell(): boolean {
  return isInShell();
}

export async function findWindow(label: string): Promise<ShellWindow | null> {
  if (!isInShell()) return null;
  const { Window } = await loadWindowApi();
  return Window.getByLabel(label);
}

/** The shell's window of that label, or null (also when the shell cannot be asked). */
export async function findWindowSafe(label: string): Promise<ShellWindow | null> {
  try {
    return await findWindow(label);
  } catch {
    return null;
  }
}

/** Labels of the windows this page opened that are open now; none outside the shell. */
export async function openFloatLabels(): Promise<string[]> {
  if (!isInShell()) return [];
  const { Window } = await loadWindowApi();
  return (await Window.getAll()).map((w) => w.label).filter(isFloatLabel);
}

/** Focuses the window of that label, or creates it; rejects with the shell's error. */
export async function openShellWindow(label: string, spec: WindowSpec, title?: string): Promise<ShellWindow> {
  if (!isFloatLabel(label)) throw new Error(`Not a window label: ${label}`);
  const existing = await findWindow(label);
  if (existing) {
    await existing.setFocus();
    if (title) await existing.setTitle(title);
    return existing;
  }
  const { WebviewWindow } = await loadWebviewWindowApi();
  const win = new WebviewWindow(label, {
    url: floatPageUrl(window.location.href, spec.kind, spec.query),
    title: title || spec.title,
    width: spec.width,
    height: spec.height,
    minWidth: MIN_WIDTH,
    minHeight: MIN_HEIGHT,
    resizable: true,
    focus: true,
    center: true,
    decorations: false,
    skipTaskbar: true,
    parent: "main",
    visible: true,
    shadow: true,
  });
  // No word within the wait counts as created; an error rejects.
  await win.whenCreated(CREATE_WAIT_MS);
  return win;
}
