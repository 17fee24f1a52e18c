// A window holding one panel, with a button that hands it back to the main window.
import { createElement } from "react";

import { getPanelDefinition } from "../workspace/catalog";
import { panelComponents } from "../panels/registry";
import { closeFloatWindow, requestPanelDock } from "../workspace/undocked";
import { FloatTitleBar } from "./FloatTitleBar";
import { panelLabel, readFloatRecord } from "../workspace/records";

export function FloatPanelWindow({ panelId }: { panelId: string | null }) {
  const label = panelLabel(panelId ?? "unknown");
  const def = panelId ? getPanelDefinition(panelId) : undefined;
  const recorded = readFloatRecord(label)?.title;
  const title = (typeof recorded === "string" && recorded) || def?.title || panelId || "Panel";
  const View = def ? panelComponents[def.component] : undefined;

  const dock = () => {
    if (!panelId) return;
    requestPanelDock(panelId);
    closeFloatWindow(label);
  };

  return (
    <div className="float-window-root workspace-shell qm-workspace">
      <FloatTitleBar
        title={title}
        onClose={() => closeFloatWindow(label)}
        before={
          def ? (
            <button type="button" className="qm-float-btn" title="Dock panel" aria-label="Dock panel" onClick={dock}>
              ⇲
            </button>
          ) : null
        }
      />
      <div className="float-panel-body">
        {View ? (
          createElement(View as never, { params: {}, api: null, containerApi: null } as never)
        ) : (
          <p className="float-window-note">Unknown panel.</p>
        )}
      </div>
    </div>
  );
}
