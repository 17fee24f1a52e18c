// Which rows of a scrolled list are out of its view, by their `data-symbol`. A row out of
// view keeps what it last showed and plays no fade, so a flood of quotes costs only the
// rows somebody can see; a row coming back into view shows its newest quote again.
import { useEffect, useRef, useState, type RefObject } from "react";

const NONE: ReadonlySet<string> = new Set();

// Rows this close below or above the view count as in it, so a row scrolled in is
// already current when it shows.
const AHEAD = "120px 0px";

/** The symbols of the rows out of view; `rowsKey` changes whenever the rows do. */
export function useRowsOutOfView(listRef: RefObject<HTMLElement | null>, rowsKey: string): ReadonlySet<string> {
  const [out, setOut] = useState(NONE);
  const observer = useRef<IntersectionObserver | null>(null);
  const watched = useRef(new Set<Element>());

  useEffect(() => {
    const root = listRef.current;
    if (!root || typeof IntersectionObserver === "undefined") return;
    const rows = watched.current;
    const io = new IntersectionObserver(
      (entries) => {
        setOut((was) => {
          let next: Set<string> | null = null;
          for (const e of entries) {
            const symbol = e.target.getAttribute("data-symbol");
            if (symbol === null || was.has(symbol) === !e.isIntersecting) continue;
            next ??= new Set(was);
            if (e.isIntersecting) next.delete(symbol);
            else next.add(symbol);
          }
          return next ?? was;
        });
      },
      { root, rootMargin: AHEAD },
    );
    observer.current = io;
    return () => {
      io.disconnect();
      observer.current = null;
      rows.clear();
    };
  }, [listRef]);

  // Rows new since the last list are watched, rows gone are let go.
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
    for (const row of root.querySelectorAll("tbody tr[data-symbol]")) {
      if (rows.has(row)) continue;
      rows.add(row);
      io.observe(row);
    }
  }, [listRef, rowsKey]);

  return out;
}
