// A button whose click handler runs once at a time, showing a loading text meanwhile.
import { useRef, type MouseEvent, type ReactNode } from "react";

import { useBusy } from "../format";
import "./orders.css";

export interface BusyButtonProps {
  onClick: () => Promise<unknown> | unknown;
  loadingText?: string;
  className?: string;
  disabled?: boolean;
  children?: ReactNode;
  title?: string;
  /**
   * The later clicks of a double or triple click run nothing: one press, one action. The
   * desktop counts them by its own double-click time; a press after that is a new one.
   */
  onePerMultiClick?: boolean;
}

export function BusyButton({ onClick, loadingText = "Loading…", className, disabled, children, title, onePerMultiClick }: BusyButtonProps) {
  const [busy, run] = useBusy();
  // The busy state shows on the next render; the ref already refuses a second click in
  // the same tick, so a double click cannot send twice.
  const running = useRef(false);

  const click = (e: MouseEvent<HTMLButtonElement>) => {
    // A fast answer re-enables the button before the second click of a double click lands.
    if (onePerMultiClick && e.detail > 1) return;
    if (running.current) return;
    running.current = true;
    // Released once the run settles, also when it ran nothing (the view was gone).
    void run(async () => {
      await onClick();
    })
      .catch((e) => console.error("action failed", e))
      .finally(() => {
        running.current = false;
      });
  };

  const classes = [className, busy ? "is-loading" : ""].filter(Boolean).join(" ");
  return (
    <button type="button" className={classes || undefined} disabled={busy || disabled} onClick={click} title={title}>
      {busy ? loadingText : children}
    </button>
  );
}
