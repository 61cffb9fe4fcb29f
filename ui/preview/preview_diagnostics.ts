// Diagnostic lines of bake renderers: to the console and, in the desktop
// host, to the preview diagnostics log. Other renderers stay silent.
import { invoke, native_runtime_available } from "../host/host";

export function log_preview_diagnostic(message: string, details: Record<string, unknown> = {}): void {
  console.info("[PreviewDiagnostics]", message, details);
  if (!native_runtime_available()) return;
  invoke("preview_diagnostic_log", { message, details }).catch(() => {
    // The log is best effort: a failed write must not disturb a bake.
  });
}
