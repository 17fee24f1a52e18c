// Whether the panel around a view is on screen. A docked panel behind another tab stays
// mounted; live views read this to stop formatting and drawing until they are shown.
import { createContext, useCallback, useContext, useSyncExternalStore } from "react";

export const PanelVisibleContext = createContext(true);

/** False while the view's docked panel is hidden; true outside a docked panel. */
export function usePanelVisible(): boolean {
  return useContext(PanelVisibleContext);
}

/** What a docked panel's api says of its visibility. */
export interface VisibilitySource {
  readonly isVisible?: boolean;
  onDidVisibilityChange?: (listener: () => void) => { dispose(): void };
}

/** The visibility of a docked panel, following its changes; true when the api tells nothing. */
export function useDockVisibility(api: VisibilitySource | null | undefined): boolean {
  const subscribe = useCallback(
    (notify: () => void) => {
      if (!api || typeof api.onDidVisibilityChange !== "function") return () => {};
      const d = api.onDidVisibilityChange(notify);
      return () => d.dispose();
    },
    [api],
  );
  return useSyncExternalStore(subscribe, () => !api || api.isVisible !== false);
}
