// The editor's import commands: the desktop's own open dialog, or in a plain
// browser the hidden file inputs, and what their files become.
import { projectStore, type ProjectStore } from "../project/store";
import { native_runtime_available, open_dialog } from "../shell/host";
import type { RunNativeAction } from "../shell/native_action";
import { analyzeNativeMediaPaths, import_browser_files } from "./import";
import { track_import } from "./media_jobs";

export const MEDIA_DIALOG_EXTENSIONS = ["mp4", "mov", "m4v", "webm", "mkv", "avi", "png", "jpg", "jpeg", "webp", "gif", "bmp", "mp3", "wav", "m4a", "aac"];

const IMPORT_LIMIT_MS = 30_000;

/** Accept lists of the hidden inputs. */
export const MEDIA_INPUT_ACCEPT = "image/*,video/*,audio/*";
export const SURFACE_MEDIA_INPUT_ACCEPT = "image/*,video/*";

type Target = "library" | "surface";

function place(store: ProjectStore, target: Target, items: Parameters<ProjectStore["importMediaItems"]>[0]): void {
  if (items.length === 0) return;
  if (target === "library") store.importMediaItems(items);
  else store.importMediaToNewSurface(items);
}

async function dialog_import(target: Target, run: RunNativeAction, input: HTMLInputElement | null | undefined, store: ProjectStore): Promise<void> {
  if (!native_runtime_available()) {
    input?.click();
    return;
  }
  await run(
    async (control) => {
      const chosen = await control.awaiting_user(open_dialog({ multiple: true, filters: [{ name: "Media Files", extensions: MEDIA_DIALOG_EXTENSIONS }] }));
      const paths = chosen === null ? [] : Array.isArray(chosen) ? chosen : [chosen];
      if (paths.length === 0) return;
      place(store, target, await track_import(analyzeNativeMediaPaths(paths)));
    },
    IMPORT_LIMIT_MS,
    target === "library" ? "import media" : "import surface media",
  );
}

/** "Import Media...": the chosen files go to the library. */
export function import_media_dialog(run: RunNativeAction, mediaInput?: HTMLInputElement | null, store: ProjectStore = projectStore): Promise<void> {
  return dialog_import("library", run, mediaInput, store);
}

/** "Surface from Media...": each chosen file gets a surface of its own. */
export function import_surface_media_dialog(run: RunNativeAction, surfaceInput?: HTMLInputElement | null, store: ProjectStore = projectStore): Promise<void> {
  return dialog_import("surface", run, surfaceInput, store);
}

/** The hidden inputs' change: their files, then the input is emptied so the same file can be chosen again. */
export async function import_from_file_input(input: HTMLInputElement, target: Target, store: ProjectStore = projectStore): Promise<void> {
  const files = [...(input.files ?? [])];
  input.value = "";
  if (files.length === 0) return;
  place(store, target, await track_import(import_browser_files(files)));
}
