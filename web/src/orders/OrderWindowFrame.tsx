// The frame every order window is drawn in: a draggable in-app dialog over the
// workspace, or the whole page of an order window of its own.
import { useId, useRef, useState, type PointerEvent as ReactPointerEvent, type ReactNode } from "react";

import { isInShell, loadWindowApi } from "../shell";
import "./orders.css";
import type { AppState } from "../app/store";
import { closeFloatWindow, isFloatWindow } from "../workspace/undocked";
import { requestField, type OrderWindowLabel } from "../workspace/orderWindows";

export type OrderWindowVariant = "float" | "window";

export interface OrderWindowFrameProps {
  title: string;
  onClose: () => void;
  wide?: boolean;
  variant?: OrderWindowVariant;
  children?: ReactNode;
}

/**
 * Closes an order window: its request leaves the app state, and a window of its own is
 * closed as well.
 */
export function closeOrderWindow(patch: (changes: Partial<AppState>) => void, label: OrderWindowLabel, variant: OrderWindowVariant): void {
  patch({ [requestField(label)]: null });
  if (variant === "window" || isFloatWindow()) closeFloatWindow(label);
}

const onButton = (target: EventTarget | null) => target instanceof Element && target.closest("button") !== null;

export function OrderWindowFrame({ title, onClose, wide = false, variant = "float", children }: OrderWindowFrameProps) {
  const headingId = useId();
  const windowMode = variant === "window" || isFloatWindow();
  const [offset, setOffset] = useState({ x: 0, y: 0 });
  const drag = useRef<{ pointer: number; startX: number; startY: number; baseX: number; baseY: number } | null>(null);

  const onHeaderDown = (e: ReactPointerEvent<HTMLElement>) => {
    if (e.button !== 0 || onButton(e.target)) return;
    if (windowMode) {
      if (isInShell()) {
        void loadWindowApi()
          .then(({ getCurrentWindow }) => getCurrentWindow().startDragging())
          .catch(() => undefined);
      }
      return;
    }
    e.preventDefault();
    drag.current = { pointer: e.pointerId, startX: e.clientX, startY: e.clientY, baseX: offset.x, baseY: offset.y };
    try {
      e.currentTarget.setPointerCapture(e.pointerId);
    } catch {
      // Capture is a nicety: moves still arrive while the pointer stays on the header.
    }
  };

  const onHeaderMove = (e: ReactPointerEvent<HTMLElement>) => {
    const d = drag.current;
    if (!d || d.pointer !== e.pointerId) return;
    // No bounds: a dialog dragged partly off the window stays where it is dropped.
    setOffset({ x: d.baseX + e.clientX - d.startX, y: d.baseY + e.clientY - d.startY });
  };

  const onHeaderUp = (e: ReactPointerEvent<HTMLElement>) => {
    if (drag.current?.pointer === e.pointerId) drag.current = null;
  };

  const header = (
    <header
      className="order-window-header"
      onPointerDown={onHeaderDown}
      onPointerMove={onHeaderMove}
      onPointerUp={onHeaderUp}
      onPointerCancel={onHeaderUp}
    >
      <h2 id={headingId}>{title}</h2>
      <button type="button" className="order-window-close" aria-label="Close" onClick={onClose}>
        ×
      </button>
    </header>
  );

  if (windowMode) {
    return (
      <div className="order-window order-window-os" role="dialog" aria-modal="true" aria-labelledby={headingId}>
        {header}
        <div className="order-window-body">{children}</div>
      </div>
    );
  }

  return (
    <div className="order-window-layer">
      <div
        className={`order-window order-window-float${wide ? " is-wide" : ""}`}
        role="dialog"
        aria-labelledby={headingId}
        style={{ transform: `translate(${offset.x}px, ${offset.y}px)` }}
      >
        {header}
        <div className="order-window-body">{children}</div>
      </div>
    </div>
  );
}
