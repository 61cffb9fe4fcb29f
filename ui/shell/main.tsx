import "./styles.css";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./App";
import { I18nProvider } from "../i18n/I18nProvider";
import { log_startup_diagnostic } from "../host/startup_diagnostics";

log_startup_diagnostic("main module loaded");
const rootElement = document.getElementById("root");
log_startup_diagnostic("root element resolved", { hasRootElement: rootElement !== null });

// From the first frame on, the editor's own menu bar is the drag area.
requestAnimationFrame(() => {
  document.getElementById("startup-window-drag-region")?.remove();
});

const root = createRoot(rootElement!);
log_startup_diagnostic("react root created");
root.render(
  <StrictMode>
    <I18nProvider>
      <App />
    </I18nProvider>
  </StrictMode>,
);
log_startup_diagnostic("react render requested");
