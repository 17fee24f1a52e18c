// The shell's side of a cross-window tab drag: the cursor's screen position, the cursor
// icon, and the screen rectangles of the windows a tab may be dropped on.
import { loadWindowApi } from "../shell";
import type { WindowRect } from "./dragGeometry";

const LIST_CACHE_MS = 160;

export const currentWindow = async () => (await loadWindowApi()).getCurrentWindow();

export const cursorPosition = async (): Promise<{ x: number; y: number }> => (await loadWindowApi()).cursorPosition();

export function setCursor(icon: string): void {
  void currentWindow()
    .then((w) => w.setCursorIcon(icon))
    .catch(() => undefined);
}

export async function focusWindow(label: string): Promise<void> {
  const { Window } = await loadWindowApi();
  await (await Window.getByLabel(label))?.setFocus().catch(() => undefined);
}

async function measureDropWindows(): Promise<WindowRect[]> {
  const { Window } = await loadWindowApi();
  const all = await Window.getAll();
  const list: WindowRect[] = [];
  for (const w of all) {
    const isGroup = w.label.startsWith("group-");
    if (w.label !== "main" && !isGroup) continue;
    try {
      if (!(await w.isVisible()) || (await w.isMinimized())) continue;
      const pos = await w.outerPosition();
      const size = await w.outerSize();
      list.push({
        label: w.label,
        kind: isGroup ? "group" : "main",
        groupId: isGroup ? w.label.slice("group-".length) : null,
        left: pos.x,
        top: pos.y,
        right: pos.x + size.width,
        bottom: pos.y + size.height,
      });
    } catch {
      // A window that cannot be measured is no target.
    }
  }
  return list;
}

/** The visible main and group windows, measured again once the last list is stale. */
export class DropWindowList {
  private cache: { at: number; list: WindowRect[] } | null = null;

  async list(): Promise<WindowRect[]> {
    if (this.cache && Date.now() - this.cache.at < LIST_CACHE_MS) return this.cache.list;
    const list = await measureDropWindows();
    this.cache = { at: Date.now(), list };
    return list;
  }

  /** Measures afresh on the next ask (a drag starts). */
  forget(): void {
    this.cache = null;
  }
}
