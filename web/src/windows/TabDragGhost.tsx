// The page of the tab-drag ghost window: one tab drawn like the workspace's active tab.
import { useEffect, useState } from "react";

import { isRecord } from "../services/values";
import { readJson } from "../workspace/records";
import { GHOST_TITLE_KEY } from "../workspace/ghost";
import "../workspace/windows.css";

const POLL_MS = 100;
const ROOT_CLASS = "qm-tab-drag-ghost-root";

export function ghostLook(stored: unknown, queryTitle: string | null): { title: string; width: number | null } {
  if (isRecord(stored)) {
    return {
      title: typeof stored.title === "string" && stored.title ? stored.title : "Tab",
      width: typeof stored.width === "number" && Number.isFinite(stored.width) ? stored.width : null,
    };
  }
  return { title: queryTitle || "Tab", width: null };
}

function queryTitle(): string | null {
  try {
    return new URLSearchParams(window.location.search).get("title");
  } catch {
    return null;
  }
}

export function TabDragGhost() {
  const [look, setLook] = useState(() => ghostLook(readJson(GHOST_TITLE_KEY), queryTitle()));

  useEffect(() => {
    document.documentElement.classList.add(ROOT_CLASS);
    document.body.classList.add(ROOT_CLASS);
    const read = () =>
      setLook((prev) => {
        const next = ghostLook(readJson(GHOST_TITLE_KEY), queryTitle());
        return next.title === prev.title && next.width === prev.width ? prev : next;
      });
    const onStorage = (e: StorageEvent) => {
      if (e.key === GHOST_TITLE_KEY || e.key === null) read();
    };
    window.addEventListener("storage", onStorage);
    const timer = setInterval(read, POLL_MS);
    return () => {
      clearInterval(timer);
      window.removeEventListener("storage", onStorage);
      document.documentElement.classList.remove(ROOT_CLASS);
      document.body.classList.remove(ROOT_CLASS);
    };
  }, []);

  const style = look.width !== null && look.width > 40 ? { width: `${Math.min(420, Math.max(96, look.width))}px` } : undefined;
  return (
    <div className="qm-tab-drag-ghost-shell">
      <div className="qm-tab-drag-ghost-tab" style={style}>
        <span className="qm-tab-drag-ghost-title">{look.title}</span>
        <span className="qm-tab-drag-ghost-mark" aria-hidden="true">
          ⇱
        </span>
        <span className="qm-tab-drag-ghost-mark" aria-hidden="true">
          ×
        </span>
      </div>
    </div>
  );
}
