// Loads the screens past sign-in once the first screen is on view, so the chunk is in
// place by the time a sign-in ends; a window that opens straight into them loads at once.
import { useEffect, useState } from "react";

export type WindowScreens = typeof import("./windowScreens");

const loadWindowScreens = (): Promise<WindowScreens> => import("./windowScreens");

/** The screens' module, or null while it loads. */
export function useWindowScreens(now: boolean): WindowScreens | null {
  const [screens, setScreens] = useState<WindowScreens | null>(null);
  useEffect(() => {
    let alive = true;
    const load = () => {
      loadWindowScreens().then(
        (m) => {
          if (alive) setScreens(m);
        },
        // The chunk is part of the program: a failure leaves the screen that is on view.
        () => undefined,
      );
    };
    if (now) {
      load();
      return () => {
        alive = false;
      };
    }
    // After the first paint: the chunk's script must not hold up the first screen.
    let timer: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => {
      timer = setTimeout(load, 0);
    });
    return () => {
      alive = false;
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [now]);
  return screens;
}
