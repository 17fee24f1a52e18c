// Ctrl (or ⌘) shortcuts of the main workspace.
export interface ShortcutTarget {
  closeActivePanel(): boolean;
  reopenLastClosed(): void;
  toggleMaximizeActive(): void;
  activateTab(n: number): boolean;
}

export function handleShortcut(e: KeyboardEvent, target: ShortcutTarget): void {
  if (!(e.ctrlKey || e.metaKey)) return;
  const key = e.key.toLowerCase();
  if (key === "w" && !e.shiftKey) {
    if (target.closeActivePanel()) e.preventDefault();
    return;
  }
  if (key === "t" && e.shiftKey) {
    e.preventDefault();
    target.reopenLastClosed();
    return;
  }
  if (key === "f" && e.shiftKey) {
    e.preventDefault();
    target.toggleMaximizeActive();
    return;
  }
  if (!e.shiftKey && key.length === 1 && key >= "1" && key <= "9") {
    if (target.activateTab(Number(key))) e.preventDefault();
  }
}

export function installShortcuts(win: Window, target: ShortcutTarget): () => void {
  const onKey = (e: KeyboardEvent) => handleShortcut(e, target);
  win.addEventListener("keydown", onKey);
  return () => win.removeEventListener("keydown", onKey);
}
