// Natural column widths measured the way the table draws: header labels with the computed
// font of the header on screen, measured again once web fonts have loaded, and widened to
// any header or cell in view that the engine still draws cut.
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type RefObject } from "react";

import {
  contentNeeds,
  defaultTableMetrics,
  measureHeaderLabel,
  naturalWidth,
  readTableMetrics,
  sameMetrics,
  type ColumnDef,
  type TableMetrics,
} from "./widths";

/** The widths the header cells are drawn at. */
function shownWidths(wrap: HTMLElement): string {
  return [...wrap.querySelectorAll("thead th")].map((th) => th.getBoundingClientRect().width).join(",");
}

/** Changes whenever the document finishes loading fonts. */
function useFontsVersion(): number {
  const [version, setVersion] = useState(0);
  useEffect(() => {
    const fonts = typeof document !== "undefined" ? document.fonts : undefined;
    if (!fonts || typeof fonts.addEventListener !== "function") return;
    let live = true;
    const bump = () => {
      if (live) setVersion((v) => v + 1);
    };
    fonts.addEventListener("loadingdone", bump);
    void fonts.ready?.then(bump);
    return () => {
      live = false;
      fonts.removeEventListener("loadingdone", bump);
    };
  }, []);
  return version;
}

// A web font starts loading only once text asks for it: ask for the table's own faces so
// the measurement after the load is the final one.
function loadFaces(metrics: TableMetrics): void {
  const fonts = typeof document !== "undefined" ? document.fonts : undefined;
  if (!fonts || typeof fonts.load !== "function") return;
  for (const font of [metrics.header.font, metrics.cell.font]) void fonts.load(font).catch(() => undefined);
}

/** The natural widths of the columns; the texts in view are measured again after every
 *  commit that drew new rows or a new layout, since either can bring a text into view that
 *  does not fit. */
export function useNaturalWidths(
  columns: readonly ColumnDef[],
  signature: string,
  wrapRef: RefObject<HTMLElement | null>,
  rows: readonly unknown[],
): number[] {
  const fonts = useFontsVersion();
  const [metrics, setMetrics] = useState<TableMetrics>(defaultTableMetrics);
  const [content, setContent] = useState<Record<string, number>>({});

  // A new font draws every text anew, so everything in view is measured again (the font is
  // part of the layout below); what was widened stays widened: dropping it would draw the
  // text cut until the next measure, and a measure that misses it keeps it cut.

  const hasRows = rows.length > 0;
  useLayoutEffect(() => {
    const wrap = wrapRef.current;
    if (!wrap) return;
    const next = readTableMetrics(wrap, metrics);
    if (!sameMetrics(next, metrics)) {
      setMetrics(next);
      loadFaces(next);
    }
  }, [wrapRef, metrics, signature, fonts, hasRows]);

  // Rows already measured in the layout on screen (the same columns, font and column
  // widths) need no second look. The layout is read, not inferred from the inputs, so a
  // column that changed width a commit later is measured again at its new width.
  const checked = useRef<{ layout: string; rows: WeakMap<Element, string> }>({ layout: "", rows: new WeakMap() });

  // After every commit: a header or cell in view that overflows widens its column. It runs
  // without dependencies on purpose (the layout it checks is read from the page); it ends,
  // since a width only ever grows, up to the cap.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  useLayoutEffect(() => {
    const wrap = wrapRef.current;
    if (!wrap) return;
    const layout = `${signature}\u0002${fonts}\u0002${metrics.cell.font}\u0002${metrics.header.font}\u0002${shownWidths(wrap)}`;
    if (checked.current.layout !== layout) checked.current = { layout, rows: new WeakMap() };
    const needs = contentNeeds(wrap, columns, checked.current.rows);
    if (!needs) return;
    setContent((current) => {
      let changed = false;
      const out = { ...current };
      for (const [key, need] of Object.entries(needs)) {
        if (need > (out[key] ?? 0)) {
          out[key] = need;
          changed = true;
        }
      }
      return changed ? out : current;
    });
  });

  const contentKey = columns.map((c) => content[c.key] ?? 0).join(",");
  return useMemo(
    () =>
      columns.map((c) =>
        naturalWidth(c, (label) => measureHeaderLabel(label, metrics.header), metrics.header.padding, content[c.key] ?? 0),
      ),
    // Measured once per column set, font and widened content. The signature and the content
    // key stand for lists that are new at every render, and `fonts` for the document's
    // loaded faces, which the measure reads without naming: the rule cannot see either.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [signature, metrics, fonts, contentKey],
  );
}
