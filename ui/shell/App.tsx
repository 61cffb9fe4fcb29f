import { EditorApp } from "./EditorApp";
import { ErrorBoundary } from "./ErrorBoundary";
import { ProjectionOutputApp } from "../preview/ProjectionOutputApp";
import { is_projection_output_route } from "../host/routes";
import { log_startup_diagnostic_once } from "../host/startup_diagnostics";

export function App() {
  const isProjectionOutputWindow = is_projection_output_route();
  log_startup_diagnostic_once("App render entered", { isProjectionOutputWindow });
  return <ErrorBoundary>{isProjectionOutputWindow ? <ProjectionOutputApp /> : <EditorApp />}</ErrorBoundary>;
}
