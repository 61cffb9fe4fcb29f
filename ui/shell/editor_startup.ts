// The editor's start-up calls, started together right after the first render
// and once per page: each waits only for its own answers, and a failure is
// written to the console and leaves the frame's defaults in place.
import type { DisplayInfo, MediaItem } from "../project/model";
import type { NativeEngineController } from "../engine/native_engine_controller";
import type { ProjectStore } from "../project/store";
import type { FrameStore, MediaToolsStatus } from "./frame_store";
import { invoke, native_runtime_available } from "../host/host";
import type { PresetMediaEntry } from "./project_files";
import type { SavedState } from "./saved_state";
import { hide_startup_splash } from "../host/splash";
import { log_startup_diagnostic } from "../host/startup_diagnostics";
import { write_bake_parallelism, write_editor_preview_mode } from "../host/storage";
import { restore_main_window_once } from "./window_restore";

export const PRESET_ANALYSIS_TIMEOUT_MS = 20000;

export interface EditorStartupContext {
  store: ProjectStore;
  frame: FrameStore;
  native: Pick<NativeEngineController, "runStartup">;
  presetMedia: { remember(list: PresetMediaEntry[]): void };
  analyze_preset_media(list: PresetMediaEntry[]): Promise<MediaItem[]>;
  // the preset media arriving and the outputs' default displays are no change of the user's
  saved?: Pick<SavedState, "keep_saved_across">;
  // Set where the host loaded the page again after its web process died: the
  // editor then opens its last saved project in place of the preset media,
  // and the window keeps the size the user gave it.
  reopen_after_restart?: () => Promise<void>;
}

async function check_media_tools(frame: FrameStore): Promise<void> {
  try {
    frame.setMediaToolsStatus(await invoke<MediaToolsStatus>("check_media_tools"));
  } catch (error) {
    console.error("Failed to check media tools.", error);
    frame.setMediaToolsStatus({ ffmpeg: false, ffprobe: false });
  }
}

// The analysis raced against its time limit; a late or failed one imports nothing.
async function analyze_in_time(context: EditorStartupContext, list: PresetMediaEntry[]): Promise<MediaItem[]> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timedOut = new Promise<null>((resolve) => {
    timer = setTimeout(() => resolve(null), PRESET_ANALYSIS_TIMEOUT_MS);
  });
  const analysis = context.analyze_preset_media(list).then(
    (items) => {
      console.info("analyzeNativeMediaPathInputs resolved successfully with:", items);
      return items;
    },
    (error: unknown) => {
      console.error("analyzeNativeMediaPathInputs rejected with:", error);
      return [] as MediaItem[];
    },
  );
  const result = await Promise.race([analysis, timedOut]);
  clearTimeout(timer);
  if (result === null) {
    console.warn("analyzeNativeMediaPaths timed out after 20 seconds.");
    return [];
  }
  return result;
}

// The splash stays until the preset media are in or have been given up.
async function import_preset_media_then_restore(context: EditorStartupContext): Promise<void> {
  if (!native_runtime_available()) {
    await restore_main_window_once();
    return;
  }
  try {
    const list = await invoke<PresetMediaEntry[]>("list_preset_media");
    context.presetMedia.remember(list);
    console.info("Starting analysis of preset media paths...", list);
    const items = await analyze_in_time(context, list);
    if (items.length === 0) {
      console.warn("Preset media import skipped or timed out; no items parsed.");
    } else {
      not_by_the_user(context, () => context.store.importMediaItems(items, { selectImported: false }));
      console.info("Preset media items analyzed & imported:", items.length);
    }
  } catch (error) {
    console.error("Failed to import preset media:", error);
  } finally {
    await restore_main_window_once();
  }
}

let defaultDisplaysAssigned = false;

type DisplayContext = Pick<EditorStartupContext, "store" | "frame" | "saved">;

// A change the editor makes on its own leaves a project that was saved saved.
function not_by_the_user(context: Pick<EditorStartupContext, "store" | "saved">, change: () => void): void {
  const { store, saved } = context;
  if (saved) saved.keep_saved_across(() => store.getState().project, change);
  else change();
}

function apply_displays(context: DisplayContext, displays: DisplayInfo[]): void {
  context.frame.setDisplays(displays);
  if (displays.length > 0 && !defaultDisplaysAssigned) {
    defaultDisplaysAssigned = true;
    not_by_the_user(context, () => {
      for (const display of displays) context.store.assignDefaultOutputDisplay(display.id);
    });
  }
}

// The first non-empty list gives the outputs their default displays.
export async function discover_displays(context: DisplayContext): Promise<void> {
  let displays: DisplayInfo[] = [];
  try {
    displays = await invoke<DisplayInfo[]>("get_displays");
  } catch (error) {
    console.warn("[ProjectionOutput] display discovery failed", error);
  }
  apply_displays(context, displays);
}

/** The inspector's refresh: as at start-up, but a failure reaches the caller and keeps the known list. */
export async function refresh_displays(context: DisplayContext): Promise<void> {
  apply_displays(context, await invoke<DisplayInfo[]>("get_displays"));
}

let started = false;

export function start_editor_once(context: EditorStartupContext): void {
  if (started) return;
  started = true;
  const { store, frame } = context;
  const host = native_runtime_available();
  // Stored once at start as well as on every change.
  write_editor_preview_mode(frame.getState().editorPreviewMode);
  write_bake_parallelism(frame.getState().bakeParallelism);
  // The decoder cache budget, and the engine while its switch is on.
  context.native.runStartup();
  const { project } = store.getState();
  log_startup_diagnostic("EditorApp mounted", {
    mediaItemCount: project.mediaItems.length,
    sequenceCount: project.sequences.length,
    surfaceCount: project.surfaces.length,
  });
  if (host) void check_media_tools(frame);
  if (context.reopen_after_restart) void context.reopen_after_restart().finally(hide_startup_splash);
  else void import_preset_media_then_restore(context);
  if (host) setTimeout(() => void discover_displays(context), 0);
}
