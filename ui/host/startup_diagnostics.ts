// Timed start-up log points, silent unless "qiro.startupDiagnostics" is "1".
// The switch and the start time are fixed when this module is evaluated, so a
// change takes effect on the next page load.
import { invoke, native_runtime_available } from "./host";
import { read_startup_diagnostics_enabled } from "./storage";

const enabled = read_startup_diagnostics_enabled();
const startTime = performance.now();
const loggedNames = new Set<string>();

function tenths(ms: number): number {
  return Math.round(ms * 10) / 10;
}

export function log_startup_diagnostic(name: string, details: Record<string, unknown> = {}): void {
  if (!enabled) return;
  const now = performance.now();
  const record: Record<string, unknown> = { ...details };
  delete record.elapsedMs;
  delete record.navigationElapsedMs;
  record.elapsedMs = tenths(now - startTime);
  record.navigationElapsedMs = tenths(now);
  console.info("[StartupDiagnostics]", name, record);
  if (native_runtime_available()) {
    invoke("preview_diagnostic_log", { message: `startup ${name}`, details: record }).catch((error: unknown) => {
      console.warn("[StartupDiagnostics] forwarding the diagnostic log to the native host failed", error);
    });
  }
}

// The name is remembered even while the switch is off.
export function log_startup_diagnostic_once(name: string, details?: Record<string, unknown>): void {
  if (loggedNames.has(name)) return;
  loggedNames.add(name);
  log_startup_diagnostic(name, details);
}
