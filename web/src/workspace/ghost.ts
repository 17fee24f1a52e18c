// The tab-drag ghost: a small always-on-top window that shows the dragged tab while the
// cursor is outside the source window.
import { isInShell, loadDpiApi, loadWebviewWindowApi, loadWindowApi } from "../shell";
import type { Window as ShellWindow } from "../shell/window";
import { writeJson } from "./records";
import { ghostWidth } from "./dragGeometry";
import { floatPageUrl } from "./records";

export const GHOST_LABEL = "tab-drag-ghost";
export const GHOST_TITLE_KEY = "quillmoor.tabDragGhostTitle";
const GHOST_HEIGHT = 30;
const GHOST_WAIT_MS = 1200;
export const GHOST_OFFSET = { x: 28, y: 12 };
export const GHOST_PARKED = -4000;

async function ensureGhostWindow(title: string, width: number): Promise<ShellWindow> {
  const { Window, LogicalSize } = { ...(await loadWindowApi()), ...(await loadDpiApi()) };
  const existing = await Window.getByLabel(GHOST_LABEL);
  const w = ghostWidth(width);
  if (existing) {
    await existing.setSize(new LogicalSize(w, GHOST_HEIGHT));
    return existing;
  }
  const { WebviewWindow } = await loadWebviewWindowApi();
  const text = title || "Tab";
  const win = new WebviewWindow(GHOST_LABEL, {
    url: floatPageUrl(window.location.href, "tab-ghost", { title: text }),
    title: text,
    width: w,
    height: GHOST_HEIGHT,
    minWidth: 96,
    minHeight: 28,
    resizable: false,
    focus: false,
    decorations: false,
    transparent: true,
    alwaysOnTop: true,
    skipTaskbar: true,
    visible: false,
    shadow: false,
    parent: "main",
  });
  await win.whenCreated(GHOST_WAIT_MS);
  await win.setIgnoreCursorEvents(true).catch(() => undefined);
  await win.setAlwaysOnTop(true).catch(() => undefined);
  return win;
}

export interface GhostMover {
  /** Moves the ghost to the cursor; a move asked for while one runs replaces any waiting one. */
  move(screenX: number, screenY: number, title: string, width: number, epoch: number): void;
  hide(): void;
}

export function createGhostMover(currentEpoch: () => number): GhostMover {
  let running = false;
  let waiting: { x: number; y: number; title: string; width: number; epoch: number } | null = null;

  const hideNow = async () => {
    try {
      const { Window } = await loadWindowApi();
      const { PhysicalPosition } = await loadDpiApi();
      const ghost = await Window.getByLabel(GHOST_LABEL);
      if (!ghost) return;
      await ghost.hide();
      await ghost.setPosition(new PhysicalPosition(GHOST_PARKED, GHOST_PARKED));
    } catch {
      // Nothing to hide.
    }
  };

  const run = async (job: NonNullable<typeof waiting>) => {
    writeJson(GHOST_TITLE_KEY, { title: job.title || "Tab", width: job.width, at: Date.now() });
    if (currentEpoch() !== job.epoch) return;
    const { PhysicalPosition } = await loadDpiApi();
    const ghost = await ensureGhostWindow(job.title, job.width);
    if (currentEpoch() !== job.epoch) return hideNow();
    await ghost.setPosition(new PhysicalPosition(Math.round(job.x - GHOST_OFFSET.x), Math.round(job.y - GHOST_OFFSET.y)));
    if (currentEpoch() !== job.epoch) return hideNow();
    await ghost.show();
    if (currentEpoch() !== job.epoch) return hideNow();
    await ghost.setTitle(job.title || "Tab");
  };

  const pump = async () => {
    if (running) return;
    running = true;
    try {
      while (waiting) {
        const job = waiting;
        waiting = null;
        try {
          await run(job);
        } catch (error) {
          console.warn("tab drag ghost move failed", error);
        }
      }
    } finally {
      running = false;
    }
  };

  return {
    move(x, y, title, width, epoch) {
      if (!isInShell()) return;
      waiting = { x, y, title, width, epoch };
      void pump();
    },
    hide() {
      waiting = null;
      if (isInShell()) void hideNow();
    },
  };
}
