// What the settings dialog's Save and cache-folder buttons do to the editor.
import type { ProjectStore } from "../project/store";
import { send_decoder_cache_budget } from "./decoder_cache_budget";
import type { CacheKind, SettingsValues } from "./dialogs/SettingsDialog";
import { init_native_engine } from "./editor_startup";
import type { FrameStore } from "./frame_store";
import { invoke, native_runtime_available } from "./host";
import type { Locale } from "./i18n/types";
import type { RunNativeAction } from "./native_action";
import {
  clamp_decoder_cache_gb,
  write_bake_parallelism,
  write_decoder_cache_gb,
  write_editor_preview_mode,
  write_use_native_engine,
  write_webm_alpha_native_source,
} from "./storage";

export interface SettingsActionContext {
  store: ProjectStore;
  frame: FrameStore;
  locale(): Locale;
  setLocale(locale: Locale): void;
  run_native_action: RunNativeAction;
  reset_proxy_work(): void;
}

export function create_settings_actions(context: SettingsActionContext) {
  const { store, frame } = context;

  // The engine switch: a change clears the old issue, is stored, and starts
  // or stops the engine in the program.
  async function set_native_engine_enabled(on: boolean): Promise<void> {
    if (frame.getState().useNativeEngine === on) return;
    frame.setNativeIssue(null);
    frame.setUseNativeEngine(on);
    write_use_native_engine(on);
    if (!native_runtime_available()) return;
    if (on) {
      await init_native_engine(frame);
      return;
    }
    try {
      await invoke("shutdown_native_engine");
    } catch (error) {
      console.error("Failed to shut down native engine:", error);
    }
  }

  async function save_settings(values: SettingsValues): Promise<void> {
    frame.closeSettings();
    if (values.locale !== context.locale()) context.setLocale(values.locale);
    const cacheGb = clamp_decoder_cache_gb(values.cacheGb);
    frame.setCacheGb(cacheGb);
    write_decoder_cache_gb(cacheGb);
    frame.setEditorPreviewMode(values.editorPreviewMode);
    write_editor_preview_mode(values.editorPreviewMode);
    frame.setWebmAlphaNativeSource(values.webmAlphaNativeSource);
    write_webm_alpha_native_source(values.webmAlphaNativeSource);
    await set_native_engine_enabled(values.useNativeEngine);
    if (native_runtime_available()) {
      try {
        await send_decoder_cache_budget(cacheGb);
      } catch (error) {
        console.error("Failed to send decoder cache budget:", error);
      }
    }
    frame.setBakeParallelism(values.outputBakeParallelism);
    write_bake_parallelism(values.outputBakeParallelism);
  }

  function open_cache_folder(kind: CacheKind): void {
    if (!native_runtime_available()) return;
    void context.run_native_action(() => invoke("open_cache_folder", { cacheKind: kind }), 3000, `open ${kind} folder`);
  }

  // The project forgets its HAP versions or proxies only once the files are
  // gone: after a refused clear it still points at files that exist.
  function clear_cache_folder(kind: CacheKind): void {
    if (!native_runtime_available()) return;
    void context.run_native_action(
      async () => {
        if (kind === "video-proxies") context.reset_proxy_work();
        await invoke("clear_cache_folder", { cacheKind: kind });
        if (kind === "native-optimized") store.clearNativeOptimizedMedia();
        if (kind === "video-proxies") store.clearMediaProxies();
      },
      5000,
      `clear ${kind} folder`,
    );
  }

  return { save_settings, set_native_engine_enabled, open_cache_folder, clear_cache_folder };
}
