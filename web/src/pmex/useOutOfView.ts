// Which rows of the Market Watch nobody can see, by their `data-symbol`: rows scrolled out
// of the list, and rows whose prices lie wholly beneath the order window while it is open.
// A hidden row keeps what it last showed and plays no fade, so a flood of quotes costs
// only the rows somebody can see; a row seen again shows its newest quote.
import { useEffect, useState, type RefObject } from "react";

const NONE: ReadonlySet<string> = new Set();

// Rows this close below or above the view count as near it, so a row scrolled in is
// already current when it shows.
const AHEAD_PX = 120;
const NEAR: IntersectionObserverInit = { rootMargin: `${AHEAD_PX}px 0px` };
const EXACT: IntersectionObserverInit = { rootMargin: "0px" };

export interface Band {
  top: number;
  bottom: number;
}

interface Box {
  top: number;
  bottom: number;
  left: number;
  right: number;
}

/**
 * The part of the list's view, in px from its top, whose price columns lie wholly
 * beneath `cover`; null when the cover leaves any of them in sight.
 */
export function coveredBand(list: Box, prices: Pick<Box, "left" | "right">, cover: Box): Band | null {
  if (cover.left > prices.left || cover.right < prices.right) return null;
  const top = Math.max(cover.top, list.top) - list.top;
  const bottom = Math.min(cover.bottom, list.bottom) - list.top;
  return bottom > top ? { top, bottom } : null;
}

/** What covers the list: the element, and whether it is there. */
export interface Cover {
  ref: RefObject<HTMLElement | null>;
  open: boolean;
}

/** The parts of the list in sight beside the cover; null when the cover hides none of it. */
function measureParts(list: HTMLElement, cover: HTMLElement): SightParts | null {
  const heads = list.querySelectorAll("thead th");
  const first = heads[1];
  const last = heads[heads.length - 1];
  if (!first || !last) return null;
  const prices = { left: first.getBoundingClientRect().left, right: last.getBoundingClientRect().right };
  // The whole box, scroll bar included: a row at the edge of the band counts as in sight.
  const box = list.getBoundingClientRect();
  const band = coveredBand(box, prices, cover.getBoundingClientRect());
  return band ? sightParts(band, box.bottom - box.top) : null;
}

/**
 * The parts of the list's view left in sight above and below the band beneath the cover,
 * as observer margins (null for a part that is empty); null while no band is covered.
 * Measured again when the list or the cover changes size.
 */
function useSightParts(listRef: RefObject<HTMLElement | null>, cover: Cover | undefined, rowsKey: string): SightParts | null {
  const [parts, setParts] = useState<SightParts | null>(null);
  const coverRef = cover?.ref;
  const open = cover?.open === true;
  useEffect(() => {
    const list = listRef.current;
    const over = coverRef?.current;
    if (!open || !list || !over) {
      setParts(null);
      return;
    }
    const measure = () => {
      const next = measureParts(list, over);
      setParts((was) => (was?.above === next?.above && was?.below === next?.below ? was : next));
    };
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const sizes = new ResizeObserver(measure);
    sizes.observe(list);
    sizes.observe(over);
    return () => sizes.disconnect();
  }, [listRef, coverRef, open, rowsKey]);
  // Closed is closed at once: the rows beneath show their newest quotes as it goes.
  return open ? parts : null;
}

interface SightParts {
  above: string | null;
  below: string | null;
}

/** Observer margins of the parts of a list `height` px high in sight around `band`. */
export function sightParts(band: Band, height: number): SightParts {
  return {
    above: band.top > 0 ? `${AHEAD_PX}px 0px ${-(height - band.top)}px 0px` : null,
    below: band.bottom < height ? `${-band.bottom}px 0px ${AHEAD_PX}px 0px` : null,
  };
}

const rowsOf = (root: HTMLElement) => root.querySelectorAll("tbody tr[data-symbol]");

/**
 * The symbols of the rows outside the view of the observer with `options` (over the
 * list), as it reports them; nothing while `options` is null, and an observer started
 * again begins from nothing (every row in sight until it reports).
 */
function useRowsOutside(
  listRef: RefObject<HTMLElement | null>,
  rowsKey: string,
  options: IntersectionObserverInit | null,
): ReadonlySet<string> {
  const [rows, setRows] = useState(NONE);
  const rootMargin = options?.rootMargin ?? null;
  useEffect(() => {
    const root = listRef.current;
    if (rootMargin === null) setRows(NONE);
    if (rootMargin === null || !root || typeof IntersectionObserver === "undefined") return;
    const report = (entries: IntersectionObserverEntry[]) =>
      setRows((was) => {
        let next: Set<string> | null = null;
        for (const e of entries) {
          const symbol = e.target.getAttribute("data-symbol");
          const now = !e.isIntersecting;
          if (symbol === null || was.has(symbol) === now) continue;
          next ??= new Set(was);
          if (now) next.add(symbol);
          else next.delete(symbol);
        }
        return next ?? was;
      });
    const io = new IntersectionObserver(report, { root, rootMargin });
    for (const row of rowsOf(root)) io.observe(row);
    return () => io.disconnect();
  }, [listRef, rowsKey, rootMargin]);
  return rootMargin === null ? NONE : rows;
}

export interface RowsOutOfView {
  /** Rows that keep what they showed: neither in view nor close to it, or beneath the cover. */
  frozen: ReadonlySet<string>;
  /** Rows that play no fade: out of view, or beneath the cover. */
  unseen: ReadonlySet<string>;
}

const union = (a: ReadonlySet<string>, b: ReadonlySet<string>) => (b.size === 0 ? a : a.size === 0 ? b : new Set([...a, ...b]));

/** The rows nobody can see. */
export function useRowsOutOfView(listRef: RefObject<HTMLElement | null>, rows: readonly string[], cover?: Cover): RowsOutOfView {
  const rowsKey = rows.join("\n");
  const parts = useSightParts(listRef, cover, rowsKey);
  // While the cover hides the whole view every row is beneath it, and the view's own
  // observers are stopped: each one costs a look at every row at every frame drawn.
  const allBeneath = parts !== null && parts.above === null && parts.below === null;
  const far = useRowsOutside(listRef, rowsKey, allBeneath ? null : NEAR);
  const unseen = useRowsOutside(listRef, rowsKey, allBeneath ? null : EXACT);
  const notAbove = useRowsOutside(listRef, rowsKey, parts?.above ? { rootMargin: parts.above } : null);
  const notBelow = useRowsOutside(listRef, rowsKey, parts?.below ? { rootMargin: parts.below } : null);
  // Beneath: in neither part in sight (a row not reported yet counts as in sight).
  const beneath = parts
    ? new Set(rows.filter((s) => (parts.above === null || notAbove.has(s)) && (parts.below === null || notBelow.has(s))))
    : NONE;
  return { frozen: union(far, beneath), unseen: union(unseen, beneath) };
}
