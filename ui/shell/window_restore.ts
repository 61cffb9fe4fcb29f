// Brings the main window to its working size and takes the start-up splash
// away, once per page: after the start-up steps on the desktop, at once in a
// browser.
import { invoke, native_runtime_available } from "../host/host";
import { hide_startup_splash } from "../host/splash";

const WORKING_SIZE = { width: 1280, height: 800 };
let restored = false;

export async function restore_main_window_once(): Promise<void> {
  if (restored) return;
  restored = true;
  if (native_runtime_available()) {
    try {
      await invoke("restore_main_window");
    } catch (error) {
      console.warn("Native window restore failed; trying the webview window API:", error);
      try {
        // The main window's grants hold neither command, so this is refused;
        // it stays as the framework's own road should the grants change.
        await invoke("plugin:window|set_size", { value: { type: "Logical", ...WORKING_SIZE } });
        await invoke("plugin:window|center");
      } catch (fallbackError) {
        console.warn("Failed to restore editor window size after startup:", fallbackError);
      }
    }
  }
  hide_startup_splash();
}
