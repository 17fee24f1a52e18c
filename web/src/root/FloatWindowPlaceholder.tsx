// Stand-in for the undocked window page and the tab-drag ghost until the workspace
// supplies them: an undocked window can at least be closed, and a ghost with no drag to
// follow keeps itself out of sight.
import { useEffect, useState } from "react";

import { isInShell, loadWebviewWindowApi, loadWindowApi } from "../shell";
import { errorText } from "../format";

export function FloatWindowPlaceholder({ kind }: { kind: "float" | "ghost" }) {
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (kind !== "ghost" || !isInShell()) return;
    loadWebviewWindowApi()
      .then(({ getCurrentWebviewWindow }) => getCurrentWebviewWindow().hide())
      .catch(() => undefined);
  }, [kind]);

  if (kind === "ghost") return <div className="qm-ghost" aria-hidden="true" />;

  const close = () => {
    setError(null);
    loadWindowApi()
      .then(({ getCurrentWindow }) => getCurrentWindow().close())
      .catch((e) => setError(errorText(e)));
  };

  return (
    <div className="qm-workspace qm-float-placeholder">
      <p className="qm-float-note">This panel is not available in an undocked window yet.</p>
      <button type="button" className="qm-tool-btn" onClick={close} disabled={!isInShell()}>
        Close window
      </button>
      {error && <p className="qm-float-error">{error}</p>}
    </div>
  );
}
