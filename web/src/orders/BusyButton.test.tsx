import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { BusyButton } from "./BusyButton";

// Outside act(), React runs a new view's effects after the browser has had a turn, so an
// input event can reach a button that is on screen but whose effects have not run yet.
describe("BusyButton clicked as soon as it is on screen", () => {
  let host: HTMLDivElement;
  let actEnvironment: unknown;
  beforeEach(() => {
    actEnvironment = (globalThis as { IS_REACT_ACT_ENVIRONMENT?: unknown }).IS_REACT_ACT_ENVIRONMENT;
    (globalThis as { IS_REACT_ACT_ENVIRONMENT?: unknown }).IS_REACT_ACT_ENVIRONMENT = false;
    host = document.createElement("div");
    document.body.append(host);
  });
  afterEach(() => {
    (globalThis as { IS_REACT_ACT_ENVIRONMENT?: unknown }).IS_REACT_ACT_ENVIRONMENT = actEnvironment;
    host.remove();
  });

  it("runs the action, and the button works again afterwards", async () => {
    let runs = 0;
    const root = createRoot(host);
    // Clicked in the microtask right after the button is put on the page.
    const clicked = new Promise<void>((resolve) => {
      const seen = new MutationObserver(() => {
        seen.disconnect();
        host.querySelector("button")!.click();
        resolve();
      });
      seen.observe(host, { childList: true, subtree: true });
    });
    root.render(<BusyButton onClick={() => void (runs += 1)}>Submit</BusyButton>);
    await clicked;
    await new Promise((r) => setTimeout(r, 20));
    expect(runs).toBe(1);
    host.querySelector("button")!.click();
    await new Promise((r) => setTimeout(r, 20));
    expect(runs).toBe(2);
    root.unmount();
  });
});
