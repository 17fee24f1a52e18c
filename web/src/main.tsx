import { StrictMode } from "react";
import { createRoot, hydrateRoot } from "react-dom/client";

import { floatParam } from "./app/screens";
import { App } from "./root/App";
import { loadWindowScreens } from "./root/useWindowScreens";
import "./theme/fonts.css";
import "./theme/theme.css";

// A window this page opened shows nothing else: its chunk loads while the page renders.
if (floatParam(window.location.search)) void loadWindowScreens().catch(() => undefined);

const root = document.getElementById("root");
if (root) {
  const app = (
    <StrictMode>
      <App />
    </StrictMode>
  );
  // The main window's page already shows the boot screen: its first render takes those
  // nodes over instead of drawing new ones, so the spinner keeps turning.
  if (root.firstElementChild) hydrateRoot(root, app);
  else createRoot(root).render(app);
}
