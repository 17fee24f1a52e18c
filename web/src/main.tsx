import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

import { App } from "./root/App";
import "./theme/fonts.css";
import "./theme/theme.css";

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}
