// The editor's media import command: the desktop's own open dialog, or in a
// plain browser the hidden file input, and the library that its files join.
import { projectStore, type ProjectStore } from "../project/store";
import { native_runtime_available, open_dialog } from "../host/host";
import type { RunNativeAction } from "../host/native_action";
import { analyzeNativeMediaPaths, import_browser_files } from "./import";
import { track_import } from "./media_jobs";

export const MEDIA_DIALOG_EXTENSIONS = ["mp4", "mov", "m4v", "webm", "mkv", "avi", "png", "jpg", "jpeg", "webp", "gif", "bmp", "mp3", "wav", "m4a", "aac"];

/** The accept list of the hidden media input. */
export const MEDIA_INPUT_ACCEPT = "image/*,video/*,audio/*";

/** The accept list of the hidden input of "Surface from Media...". */
export const SURFACE_MEDIA_INPUT_ACCEPT = "image/*,video/*";

const IMPORT_LIMIT_MS = 30_000;

type ImportTarget = "library" | "surfaces";

function place(items: Parameters<ProjectStore["importMediaItems"]>[0], to: ImportTarget, store: ProjectStore): void {
  if (items.length === 0) return;
  if (to === "library") store.importMediaItems(items);
  else store.importMediaToNewSurface(items);
}

// Only the dialog runs as a native action. The analysis of the chosen files
// follows it: each file is bounded on its own (the media tools' probe limit,
// the element load limit), so a long list takes as long as it needs and is
// shown as a running import, never cut off by one limit over all of them.
async function import_dialog(run: RunNativeAction, mediaInput: HTMLInputElement | null | undefined, to: ImportTarget, store: ProjectStore): Promise<void> {
  if (!native_runtime_available()) {
    mediaInput?.click();
    return;
  }
  let paths: string[] = [];
  await run(
    async (control) => {
      const chosen = await control.awaiting_user(open_dialog({ multiple: true, filters: [{ name: "Media Files", extensions: MEDIA_DIALOG_EXTENSIONS }] }));
      paths = chosen === null ? [] : Array.isArray(chosen) ? chosen : [chosen];
    },
    IMPORT_LIMIT_MS,
    to === "library" ? "import media" : "import surface media",
  );
  if (paths.length === 0) return;
  place(await track_import(analyzeNativeMediaPaths(paths), store), to, store);
}

/** "Import Media...": the chosen files go to the library. */
export function import_media_dialog(run: RunNativeAction, mediaInput?: HTMLInputElement | null, store: ProjectStore = projectStore): Promise<void> {
  return import_dialog(run, mediaInput, "library", store);
}

/** "Surface from Media...": the chosen files become new surfaces. */
export function import_surface_media_dialog(run: RunNativeAction, mediaInput?: HTMLInputElement | null, store: ProjectStore = projectStore): Promise<void> {
  return import_dialog(run, mediaInput, "surfaces", store);
}

/** A hidden input's change: its files, then the input is emptied so the same file can be chosen again. */
export async function import_from_file_input(input: HTMLInputElement, store: ProjectStore = projectStore, to: ImportTarget = "library"): Promise<void> {
  const files = [...(input.files ?? [])];
  input.value = "";
  if (files.length === 0) return;
  place(await track_import(import_browser_files(files), store), to, store);
}
