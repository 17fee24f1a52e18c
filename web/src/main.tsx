import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

import { floatParam } from "./app/screens";
import { App } from "./root/App";
import { loadWindowScreens } from "./root/useWindowScreens";
import "./theme/fonts.css";
import "./theme/theme.css";

// A window this page opened shows nothing else: its chunk loads while the page renders.
if (floatParam(window.location.search)) void loadWindowScreens().catch(() => undefined);

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}
