// Writes the pending workspace when the page goes: unloading, hidden, or the program
// closing (the shell signals "quillmoor:before-close" first, then pagehide and a
// visibility change, all in one go; one save covers them).
export const BEFORE_CLOSE_EVENT = "quillmoor:before-close";

export function installSaveOnLeave(win: Window, doc: Document, flush: () => void): () => void {
  let flushedThisTurn = false;
  const once = () => {
    if (flushedThisTurn) return;
    flushedThisTurn = true;
    // Started synchronously: the shell waits for the command it posts, not for timers.
    flush();
    queueMicrotask(() => {
      flushedThisTurn = false;
    });
  };
  const onVisibility = () => {
    if (doc.visibilityState === "hidden") once();
  };
  win.addEventListener(BEFORE_CLOSE_EVENT, once);
  win.addEventListener("beforeunload", once);
  win.addEventListener("pagehide", once);
  doc.addEventListener("visibilitychange", onVisibility);
  return () => {
    win.removeEventListener(BEFORE_CLOSE_EVENT, once);
    win.removeEventListener("beforeunload", once);
    win.removeEventListener("pagehide", once);
    doc.removeEventListener("visibilitychange", onVisibility);
  };
}
