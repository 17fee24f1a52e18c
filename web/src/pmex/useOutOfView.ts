// Marks the rows of a scrolled list that are out of its view (`data-out-of-view`), so the
// price fades of rows nobody sees stop costing a style and a paint at every frame.
import { useEffect, useRef, type RefObject } from "react";

export function useOutOfViewMarks(listRef: RefObject<HTMLElement | null>): void {
  const observer = useRef<IntersectionObserver | null>(null);
  const watched = useRef(new Set<Element>());

  useEffect(() => {
    const root = listRef.current;
    if (!root || typeof IntersectionObserver === "undefined") return;
    const rows = watched.current;
    const io = new IntersectionObserver(
      (entries) => {
        for (const e of entries) e.target.toggleAttribute("data-out-of-view", !e.isIntersecting);
      },
      { root },
    );
    observer.current = io;
    return () => {
      io.disconnect();
      observer.current = null;
      rows.clear();
    };
  }, [listRef]);

  // After every commit: rows new since the last one are watched, rows gone are let go.
  useEffect(() => {
    const io = observer.current;
    const root = listRef.current;
    if (!io || !root) return;
    const rows = watched.current;
    for (const row of rows) {
      if (!row.isConnected) {
        io.unobserve(row);
        rows.delete(row);
      }
    }
    for (const row of root.querySelectorAll("tbody tr")) {
      if (rows.has(row)) continue;
      rows.add(row);
      io.observe(row);
    }
  });
}
