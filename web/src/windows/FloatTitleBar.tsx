// The title bar of group and single-panel windows: the title, the window buttons, and a
// press anywhere else that moves the operating-system window.
import { useEffect, useState, type PointerEvent, type ReactNode } from "react";

import { isInShell, loadWindowApi } from "../shell";

function withWindow(fn: (w: import("../shell/window").Window) => Promise<unknown>): Promise<void> {
  if (!isInShell()) return Promise.resolve();
  return loadWindowApi()
    .then(({ getCurrentWindow }) => fn(getCurrentWindow()))
    .then(() => undefined)
    .catch(() => undefined);
}

export function FloatTitleBar({
  title,
  group = false,
  onClose,
  before,
  buttons = true,
}: {
  title: string;
  group?: boolean;
  onClose: () => void;
  before?: ReactNode;
  buttons?: boolean;
}) {
  const [maximized, setMaximized] = useState(false);

  useEffect(() => {
    if (!isInShell()) return;
    let stop: (() => void) | null = null;
    let alive = true;
    void loadWindowApi()
      .then(async ({ getCurrentWindow }) => {
        const w = getCurrentWindow();
        const off = await w.onResized(() => {
          void w.isMaximized().then(
            (m) => alive && setMaximized(m),
            () => undefined,
          );
        });
        if (alive) stop = off;
        else off();
      })
      .catch(() => undefined);
    return () => {
      alive = false;
      stop?.();
    };
  }, []);

  const onDown = (e: PointerEvent<HTMLElement>) => {
    if (e.button !== 0 || (e.target instanceof Element && e.target.closest("button"))) return;
    void withWindow((w) => w.startDragging());
  };

  const toggleMax = () =>
    void withWindow(async (w) => {
      await w.toggleMaximize();
      setMaximized(await w.isMaximized());
    });

  return (
    <header className={`float-panel-header order-ticket-header--drag${group ? " float-group-titlebar" : ""}`} onPointerDown={onDown}>
      <h2 className="float-panel-title">{title}</h2>
      <div className="qm-float-actions">
        {before}
        {buttons && (
          <>
            <button
              type="button"
              className="qm-float-btn qm-float-btn-min"
              title="Minimize"
              aria-label="Minimize"
              onClick={() => void withWindow((w) => w.minimize())}
            >
              –
            </button>
            <button
              type="button"
              className="qm-float-btn qm-float-btn-max"
              title={maximized ? "Restore" : "Maximize"}
              aria-label={maximized ? "Restore" : "Maximize"}
              onClick={toggleMax}
            >
              {maximized ? "❐" : "□"}
            </button>
          </>
        )}
        <button type="button" className="qm-float-btn qm-float-btn-close" title="Close" aria-label="Close" onClick={onClose}>
          ×
        </button>
      </div>
    </header>
  );
}
