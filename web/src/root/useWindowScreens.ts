// Loads the screens past sign-in while the user signs in, so the chunk is in place by the
// time a sign-in ends; a window that opens straight into them loads it at once. The first
// screen (the exchange selection) holds none of it.
import { useEffect, useState } from "react";

import type { Screen } from "../app/screens";
import { buildSchemas } from "../lib/schema";

export type WindowScreens = typeof import("./windowScreens");

/** Starts loading the screens' chunk (once; later calls share the load). */
export const loadWindowScreens = (): Promise<WindowScreens> => import("./windowScreens");

/** When a screen wants the chunk: at once, once it is on view, or not yet. */
export function screensWanted(screen: Screen): "now" | "after-paint" | null {
  switch (screen) {
    case "ghost":
    case "float":
    case "workspace":
      return "now";
    case "oms-login":
    case "pmex-login":
      return "after-paint";
    default:
      return null;
  }
}

/** The screens' module once loaded (null until then); it stays loaded. */
export function useWindowScreens(screen: Screen): WindowScreens | null {
  const [screens, setScreens] = useState<WindowScreens | null>(null);
  const wanted = screens ? null : screensWanted(screen);
  useEffect(() => {
    if (!wanted) return;
    let alive = true;
    const load = () => {
      loadWindowScreens().then(
        (m) => {
          // The sign-in screen idles here; the sign-in and the workspace read most schemas.
          if (wanted === "after-paint") buildSchemas();
          if (alive) setScreens(m);
        },
        // The chunk is part of the program: a failure leaves the screen that is on view.
        () => undefined,
      );
    };
    if (wanted === "now") {
      load();
      return () => {
        alive = false;
      };
    }
    // After the paint: the chunk's script must not hold up the sign-in screen.
    let timer: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => {
      timer = setTimeout(load, 0);
    });
    return () => {
      alive = false;
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [wanted]);
  return screens;
}
