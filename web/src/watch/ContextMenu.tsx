// A small menu at window coordinates that keeps itself 8 px inside the window.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";

export interface ContextMenuItem {
  id: string;
  label: string;
  tone?: "buy" | "sell" | "short";
  onSelect: () => void;
}

export interface ContextMenuProps {
  x: number;
  y: number;
  items: readonly ContextMenuItem[];
  onClose: () => void;
}

export const MENU_MARGIN = 8;

/** Where a menu of the given size opened at (x, y) goes so that it stays inside the window. */
export function placeMenu(x: number, y: number, width: number, height: number, winWidth: number, winHeight: number) {
  let left = x;
  let top = y;
  if (left + width > winWidth - MENU_MARGIN) left = winWidth - width - MENU_MARGIN;
  if (top + height > winHeight - MENU_MARGIN) top = winHeight - height - MENU_MARGIN;
  return { left: Math.max(MENU_MARGIN, left), top: Math.max(MENU_MARGIN, top) };
}

export function ContextMenu({ x, y, items, onClose }: ContextMenuProps) {
  const ref = useRef<HTMLDivElement | null>(null);
  const [pos, setPos] = useState({ left: x, top: y });
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const rect = el.getBoundingClientRect();
    setPos(placeMenu(x, y, rect.width, rect.height, window.innerWidth, window.innerHeight));
  }, [x, y, items]);

  useEffect(() => {
    if (items.length === 0) return;
    const onPointer = (e: Event) => {
      if (ref.current && e.target instanceof Node && ref.current.contains(e.target)) return;
      closeRef.current();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") closeRef.current();
    };
    window.addEventListener("pointerdown", onPointer, true);
    window.addEventListener("keydown", onKey, true);
    return () => {
      window.removeEventListener("pointerdown", onPointer, true);
      window.removeEventListener("keydown", onKey, true);
    };
  }, [items.length]);

  if (items.length === 0) return null;
  // On the body, so that no transformed panel around the table shifts a fixed position.
  return createPortal(
    <div ref={ref} role="menu" className="context-menu" style={{ position: "fixed", left: pos.left, top: pos.top }}>
      {items.map((item) => (
        <button
          key={item.id}
          type="button"
          role="menuitem"
          className={`context-menu-item context-menu-item--${item.tone ?? "default"}`}
          onClick={() => {
            item.onSelect();
            onClose();
          }}
        >
          {item.label}
        </button>
      ))}
    </div>,
    document.body,
  );
}
