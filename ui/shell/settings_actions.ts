// What the settings dialog's Save and cache-folder buttons, and the preview
// menu's proxy folder entries, do to the editor.
import { recheck_baked_files } from "../bake_rules/baked_files";
import type { NativeEngineController } from "../engine/native_engine_controller";
import type { ProjectStore } from "../project/store";
import type { CacheKind, SettingsValues } from "./dialogs/SettingsDialog";
import type { FrameStore } from "./frame_store";
import { invoke, native_runtime_available } from "../host/host";
import type { Locale } from "../i18n/types";
import type { RunNativeAction } from "../host/native_action";
import { write_bake_parallelism, write_editor_preview_mode } from "../host/storage";

export interface SettingsActionContext {
  store: ProjectStore;
  frame: FrameStore;
  native: Pick<NativeEngineController, "saveEngineSettings">;
  locale(): Locale;
  setLocale(locale: Locale): void;
  run_native_action: RunNativeAction;
  reset_proxy_work(): void;
}

export type SettingsActions = ReturnType<typeof create_settings_actions>;

export function create_settings_actions(context: SettingsActionContext) {
  const { store, frame } = context;

  async function save_settings(values: SettingsValues): Promise<void> {
    frame.closeSettings();
    if (values.locale !== context.locale()) context.setLocale(values.locale);
    frame.setEditorPreviewMode(values.editorPreviewMode);
    write_editor_preview_mode(values.editorPreviewMode);
    frame.setWebmAlphaNativeSource(values.webmAlphaNativeSource);
    // The cache size, the native source, the engine switch, then the budget sent.
    await context.native.saveEngineSettings({
      cacheGb: values.cacheGb,
      nativeSource: values.webmAlphaNativeSource,
      nativeEngine: values.useNativeEngine,
    });
    frame.setBakeParallelism(values.outputBakeParallelism);
    write_bake_parallelism(values.outputBakeParallelism);
  }

  function open_cache_folder(kind: CacheKind): void {
    if (!native_runtime_available()) return;
    void context.run_native_action(() => invoke("open_cache_folder", { cacheKind: kind }), 3000, `open ${kind} folder`);
  }

  // The project forgets its HAP versions or proxies only once the files are
  // gone: after a refused clear it still points at files that exist.
  async function clear_proxies(clear: () => Promise<unknown>): Promise<void> {
    context.reset_proxy_work();
    await clear();
    store.clearMediaProxies();
  }

  function clear_cache_folder(kind: CacheKind): void {
    if (!native_runtime_available()) return;
    const clear = () => invoke("clear_cache_folder", { cacheKind: kind });
    void context.run_native_action(
      async () => {
        if (kind === "video-proxies") return clear_proxies(clear);
        await clear();
        if (kind === "native-optimized") store.clearNativeOptimizedMedia();
        // Outputs whose baked video went with the folder fall back to the live picture.
        if (kind === "output-bakes") await recheck_baked_files();
      },
      5000,
      `clear ${kind} folder`,
    );
  }

  // The preview menu's entries: the media tools' own proxy folder commands.
  function open_proxy_folder(): void {
    if (!native_runtime_available()) return;
    void context.run_native_action(() => invoke("open_video_proxy_folder"), 3000, "open proxy folder");
  }

  function clear_proxy_folder(): void {
    if (!native_runtime_available()) return;
    void context.run_native_action(() => clear_proxies(() => invoke("clear_video_proxies")), 5000, "clear proxy folder");
  }

  return { save_settings, open_cache_folder, clear_cache_folder, open_proxy_folder, clear_proxy_folder };
}
