// The page of every window this page opens: it starts from the window's record, follows
// the record while it changes, and shows the window's content.
import { useEffect, useState } from "react";

import { useAppStore } from "../app/store";
import { useServices } from "../services";
import { BunchOrderWindow } from "../orders/BunchOrderWindow";
import { CancelOrderWindow } from "../orders/CancelOrderWindow";
import { ChangeOrderWindow } from "../orders/ChangeOrderWindow";
import { FloatOrderHost } from "../orders/FloatOrderHost";
import { OrderTicketWindow } from "../orders/OrderTicketWindow";
import { closeFloatWindow, floatId, forgetUndocked } from "../workspace/undocked";
import { bootstrapFloat, floatLabel } from "./bootstrap";
import { FloatGroupWindow } from "./FloatGroupWindow";
import { FloatPanelWindow } from "./FloatPanelWindow";
import { useCloseWithSession } from "./useCloseWithSession";
import { normalisePanels, readFloatRecord, recordKey, removeFloatRecord } from "../workspace/records";
import "../workspace/windows.css";

export function FloatWindowPage({ kind }: { kind: string }) {
  const { patch } = useAppStore();
  // Started once per window with the services it began with, not those of the mode its
  // record then turns on.
  const current = useServices();
  const [services] = useState(current);
  const [id] = useState(() => floatId());
  const label = floatLabel(kind, id);
  const [ready, setReady] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // A session that ends here (an expired sign-in) leaves nothing to show.
  useCloseWithSession(() => closeFloatWindow(label));

  useEffect(() => {
    let alive = true;
    const run = async () => {
      const outcome = await bootstrapFloat(kind, label, services);
      if (!alive) return;
      if ("error" in outcome) {
        setError(outcome.error);
      } else {
        patch(outcome.state);
        setError(null);
      }
      setReady(true);
    };
    void run();
    const onStorage = (e: StorageEvent) => {
      if (e.key === recordKey(label)) void run();
    };
    window.addEventListener("storage", onStorage);
    // A group window's own view forgets its panels; here the panel window and the record.
    // Once only: the page hides again as its window goes, and by then the label's record
    // may belong to a new window of the same label.
    let left = false;
    const onLeave = () => {
      if (left) return;
      left = true;
      window.removeEventListener("storage", onStorage);
      if (kind === "panel" && id) forgetUndocked(id);
      if (kind === "group") for (const p of normalisePanels(readFloatRecord(label)?.panels)) forgetUndocked(p.id);
      removeFloatRecord(label);
    };
    window.addEventListener("pagehide", onLeave);
    window.addEventListener("quillmoor:before-close", onLeave);
    return () => {
      alive = false;
      window.removeEventListener("storage", onStorage);
      window.removeEventListener("pagehide", onLeave);
      window.removeEventListener("quillmoor:before-close", onLeave);
    };
    // A record change re-runs it.
  }, [kind, label, id, patch, services]);

  if (!ready) return <div className="float-window-root workspace-shell float-window-note">Opening…</div>;
  if (error) {
    return (
      <div className="float-window-root workspace-shell float-window-error">
        <p>{error}</p>
        <button type="button" className="qm-tool-btn" onClick={() => closeFloatWindow(label)}>
          Close
        </button>
      </div>
    );
  }
  let body;
  switch (kind) {
    case "group":
      body = (
        <>
          <FloatGroupWindow gid={id} />
          <FloatOrderHost />
        </>
      );
      break;
    case "panel":
      body = (
        <>
          <FloatPanelWindow panelId={id} />
          <FloatOrderHost />
        </>
      );
      break;
    case "order-ticket":
      body = <OrderTicketWindow variant="window" />;
      break;
    case "bunch-order":
      body = <BunchOrderWindow variant="window" />;
      break;
    case "change-order":
      body = <ChangeOrderWindow variant="window" />;
      break;
    case "cancel-order":
      body = <CancelOrderWindow variant="window" />;
      break;
    default:
      body = null;
  }
  if (kind === "group" || kind === "panel") return body;
  return <div className="float-window-root workspace-shell qm-workspace">{body}</div>;
}
