// The dense grid of every market, log, report and statement panel: natural widths from
// the header labels, stretched to the panel, resizable by drag, remembered per panel.
import { useVirtualizer } from "@tanstack/react-virtual";
import {
  isValidElement,
  memo,
  useCallback,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type MouseEvent as ReactMouseEvent,
  type PointerEvent as ReactPointerEvent,
  type ReactNode,
} from "react";

import {
  DEFAULT_MIN_WIDTH,
  UNKNOWN_WIDTH,
  fitColumns,
  initialWidths,
  followNatural,
  minWidthOf,
  widthOf,
  writeStoredWidths,
  type ColumnDef,
} from "./widths";
import { useKeyed } from "./useKeyed";
import { useNaturalWidths } from "./useNaturalWidths";
import "./table.css";

export type { ColumnDef } from "./widths";

export type RowId = string | number;

export interface CellOverride {
  value?: unknown;
  className?: string;
}

export interface TableRow {
  id?: RowId;
  rowClass?: string;
  cells?: Record<string, CellOverride | undefined>;
  [key: string]: unknown;
}

export interface TerminalTableProps {
  columns: readonly ColumnDef[];
  rows: readonly TableRow[];
  dense?: boolean;
  stickyHeader?: boolean;
  selectedRowId?: RowId | null;
  onRowSelect?: (id: RowId) => void;
  onRowContextMenu?: (event: ReactMouseEvent, row: TableRow) => void;
  emptyMessage?: ReactNode;
  storageKey?: string;
  className?: string;
}

/** What a cell shows and its tooltip; objects and lists that are not elements become JSON. */
export function cellContent(value: unknown): { content: ReactNode; title: string | undefined } {
  if (value === null || value === undefined) return { content: "—", title: "—" };
  if (isValidElement(value)) return { content: value, title: undefined };
  if (typeof value === "object") {
    let text: string;
    try {
      text = JSON.stringify(value) ?? String(value);
    } catch {
      text = String(value);
    }
    return { content: text, title: text };
  }
  const text = String(value);
  return { content: text, title: text };
}

export function cellValue(row: TableRow, key: string): { value: unknown; className: string | undefined } {
  const override = row.cells?.[key];
  const own = override && override.value !== null && override.value !== undefined ? override.value : row[key];
  return { value: own ?? null, className: override?.className };
}

/** Longer bodies draw only the rows in view (and a margin), with spacers for the rest. */
export const VIRTUAL_MIN_ROWS = 60;
const ROW_ESTIMATE_PX = 22;
const OVERSCAN_ROWS = 12;

interface BodyRowProps {
  row: TableRow;
  index: number;
  columns: readonly ColumnDef[];
  selected: boolean;
  onRowSelect?: (id: RowId) => void;
  onRowContextMenu?: (event: ReactMouseEvent, row: TableRow) => void;
}

// Drawn again only when its row object, position, selection or columns change, so a feed
// flush that changed a few rows redraws those rows alone.
const BodyRow = memo(function BodyRow({ row, index, columns, selected, onRowSelect, onRowContextMenu }: BodyRowProps) {
  const id: RowId = row.id ?? index;
  const classes: string[] = [];
  if (row.rowClass) classes.push(row.rowClass);
  if (selected) classes.push("row-selected");
  if (onRowSelect) classes.push("row-clickable");
  return (
    <tr
      data-row-id={String(id)}
      className={classes.length ? classes.join(" ") : undefined}
      onClick={onRowSelect ? () => onRowSelect(id) : undefined}
      onContextMenu={onRowContextMenu ? (e) => onRowContextMenu(e, row) : undefined}
    >
      {columns.map((c) => {
        const { value, className: own } = cellValue(row, c.key);
        const { content, title } = cellContent(value);
        return (
          <td key={c.key} className={own ?? c.className} style={{ textAlign: c.align ?? "left" }} title={title}>
            <div className="terminal-td-clip">{content}</div>
          </td>
        );
      })}
    </tr>
  );
});

interface DragState {
  key: string;
  startX: number;
  startWidth: number;
  min: number;
}

export const TerminalTable = memo(function TerminalTable(props: TerminalTableProps) {
  const {
    columns,
    rows,
    dense = true,
    stickyHeader = true,
    selectedRowId,
    onRowSelect,
    onRowContextMenu,
    emptyMessage = "No rows",
    storageKey,
    className,
  } = props;

  const signature = columns.map((c) => `${c.key}\u0000${c.label ?? ""}\u0000${c.width ?? ""}\u0000${c.minWidth ?? ""}`).join("\u0001");
  const wrapRef = useRef<HTMLDivElement | null>(null);
  const [wrapWidth, setWrapWidth] = useState<number | null>(null);
  const natural = useNaturalWidths(columns, signature, wrapRef, rows);
  // The columns the natural widths were measured for: the same list until the signature moves.
  const measured = useKeyed(columns, signature);
  const shownNatural = useRef<Record<string, number>>({});

  const [widths, setWidths] = useState<Record<string, unknown>>(() => initialWidths(columns, natural, storageKey));
  const [wrapHeight, setWrapHeight] = useState(0);
  const [dragging, setDragging] = useState(false);
  const drag = useRef<DragState | null>(null);
  const detach = useRef<(() => void) | null>(null);

  useEffect(() => {
    const previous = shownNatural.current;
    shownNatural.current = Object.fromEntries(measured.map((c, i) => [c.key, natural[i]!]));
    setWidths((current) => followNatural(current, measured, previous, natural));
  }, [natural, measured]);

  useEffect(() => {
    writeStoredWidths(storageKey, widths);
  }, [widths, storageKey]);

  useLayoutEffect(() => {
    const el = wrapRef.current;
    if (!el) return;
    setWrapWidth(el.clientWidth);
    setWrapHeight(el.clientHeight);
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => {
      setWrapWidth(el.clientWidth);
      setWrapHeight(el.clientHeight);
    });
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  // Without a measured height (not laid out yet, or no layout at all) every row is drawn.
  const virtual = rows.length > VIRTUAL_MIN_ROWS && wrapHeight > 0;
  // Rows are one clipped line each, so one drawn row gives the height of all of them.
  const [rowHeight, setRowHeight] = useState(ROW_ESTIMATE_PX);
  const virtualizer = useVirtualizer({
    count: virtual ? rows.length : 0,
    getScrollElement: () => wrapRef.current,
    estimateSize: () => rowHeight,
    overscan: OVERSCAN_ROWS,
    enabled: virtual,
  });
  useLayoutEffect(() => {
    if (!virtual) return;
    const drawn = wrapRef.current?.querySelector("tbody tr[data-row-id]");
    const h = drawn ? drawn.getBoundingClientRect().height : 0;
    if (h > 0 && Math.abs(h - rowHeight) > 0.01) setRowHeight(h);
  }, [virtual, rowHeight, dense]);
  useEffect(() => {
    virtualizer.measure();
  }, [rowHeight, virtualizer]);

  const fit = dragging
    ? { widths: columns.map((c) => widthOf(widths, c.key)), fitted: false, total: columns.reduce((a, c) => a + widthOf(widths, c.key), 0) }
    : fitColumns(columns, widths, wrapWidth);

  const startDrag = useCallback(
    (e: ReactPointerEvent, index: number) => {
      e.preventDefault();
      e.stopPropagation();
      const col = columns[index];
      if (!col) return;
      // The widths on screen become the stored ones, so the fitted layout is kept.
      const shown: Record<string, number> = {};
      columns.forEach((c, i) => {
        shown[c.key] = fit.widths[i] ?? UNKNOWN_WIDTH;
      });
      setWidths((current) => ({ ...current, ...shown }));
      const state: DragState = {
        key: col.key,
        startX: e.clientX,
        startWidth: shown[col.key] ?? UNKNOWN_WIDTH,
        min: minWidthOf(col) || DEFAULT_MIN_WIDTH,
      };
      drag.current = state;
      setDragging(true);
      document.body.classList.add("col-resizing");

      const onMove = (ev: PointerEvent) => {
        const d = drag.current;
        if (!d) return;
        const next = Math.max(d.min, Math.round(d.startWidth + ev.clientX - d.startX));
        setWidths((current) => (current[d.key] === next ? current : { ...current, [d.key]: next }));
      };
      const onUp = () => {
        drag.current = null;
        setDragging(false);
        document.body.classList.remove("col-resizing");
        window.removeEventListener("pointermove", onMove);
        window.removeEventListener("pointerup", onUp);
        detach.current = null;
      };
      detach.current?.();
      window.addEventListener("pointermove", onMove);
      window.addEventListener("pointerup", onUp);
      detach.current = () => {
        window.removeEventListener("pointermove", onMove);
        window.removeEventListener("pointerup", onUp);
        document.body.classList.remove("col-resizing");
      };
    },
    [columns, fit.widths],
  );

  const wrapClasses = ["terminal-table-wrap"];
  if (fit.fitted) wrapClasses.push("terminal-table-wrap--fit");
  if (dense) wrapClasses.push("terminal-table-dense");
  if (className) wrapClasses.push(className);

  const tableClasses = ["terminal-table", "terminal-table-resizable"];
  if (stickyHeader) tableClasses.push("terminal-table-sticky");

  const hasSelection = selectedRowId !== undefined && selectedRowId !== null;
  const bodyRow = (row: TableRow, index: number) => (
    <BodyRow
      key={String(row.id ?? index) + "\u0000" + index}
      row={row}
      index={index}
      columns={columns}
      selected={hasSelection && selectedRowId === (row.id ?? index)}
      onRowSelect={onRowSelect}
      onRowContextMenu={onRowContextMenu}
    />
  );

  const bodyRows = (): ReactNode => {
    if (!virtual) return rows.map((row, index) => bodyRow(row, index));
    const items = virtualizer.getVirtualItems();
    const first = items[0];
    const last = items[items.length - 1];
    const before = first ? first.start : 0;
    const after = last ? virtualizer.getTotalSize() - last.end : 0;
    const spanned = Math.max(1, columns.length);
    return (
      <>
        {before > 0 && (
          <tr className="terminal-table-spacer" aria-hidden="true" style={{ height: `${before}px` }}>
            <td colSpan={spanned} />
          </tr>
        )}
        {items.map((item) => bodyRow(rows[item.index]!, item.index))}
        {after > 0 && (
          <tr className="terminal-table-spacer" aria-hidden="true" style={{ height: `${after}px` }}>
            <td colSpan={spanned} />
          </tr>
        )}
      </>
    );
  };

  return (
    <div className={wrapClasses.join(" ")} ref={wrapRef}>
      <table className={tableClasses.join(" ")} style={{ width: fit.fitted ? "100%" : `${fit.total}px`, tableLayout: "fixed" }}>
        <colgroup>
          {columns.map((c, i) => (
            <col key={c.key} style={{ width: `${fit.widths[i] ?? UNKNOWN_WIDTH}px` }} />
          ))}
        </colgroup>
        <thead>
          <tr>
            {columns.map((c, i) => (
              <th key={c.key} className={c.className} style={{ textAlign: c.align ?? "left" }} title={c.label}>
                <span className="terminal-th-label">{c.label}</span>
                <span
                  className="terminal-col-resizer"
                  role="separator"
                  aria-orientation="vertical"
                  aria-label={`Resize ${c.label || c.key}`}
                  onPointerDown={(e) => startDrag(e, i)}
                />
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {rows.length === 0 ? (
            <tr>
              <td className="terminal-table-empty" colSpan={Math.max(1, columns.length)}>
                {emptyMessage}
              </td>
            </tr>
          ) : (
            bodyRows()
          )}
        </tbody>
      </table>
    </div>
  );
});
