// The editor after its page's web process died: the host loads the page
// again with "restarted=1" in its query. Nothing the dead page held in
// memory comes back, so the page keeps the path of the open project in local
// storage all along, and a restarted editor opens that project's last saved
// version again and says what was lost.
import type { FrameStore } from "./frame_store";
import type { Translate } from "../i18n/translate";
import type { ProjectFileCommands } from "./project_files";
import { read_storage_json, STORAGE_KEYS, write_storage_json } from "../host/storage";

export function page_was_restarted(search: string = typeof window === "undefined" ? "" : window.location.search): boolean {
  return new URLSearchParams(search).get("restarted") === "1";
}

export function read_open_project_path(): string | null {
  const path = read_storage_json(STORAGE_KEYS.openProjectPath);
  return typeof path === "string" && path !== "" ? path : null;
}

/**
 * Stores the open project's path whenever it changes; returns the
 * unsubscribe. A page that starts afresh stores its own (none) at once; a
 * restarted one keeps the stored path until it has opened that project again.
 */
export function keep_open_project_path(frame: FrameStore, restarted: boolean): () => void {
  if (!restarted) write_storage_json(STORAGE_KEYS.openProjectPath, frame.getState().currentProjectPath);
  return frame.subscribe((state, previous) => {
    if (state.currentProjectPath !== previous.currentProjectPath) {
      write_storage_json(STORAGE_KEYS.openProjectPath, state.currentProjectPath);
    }
  });
}

export interface RestartContext {
  files: Pick<ProjectFileCommands, "open_project_path">;
  t(): Translate;
  alert(text: string): void;
}

/** The start-up step of a restarted editor: the last saved project again, and a word on what was lost. */
export function reopen_after_restart(context: RestartContext): () => Promise<void> {
  return async () => {
    const t = context.t();
    const path = read_open_project_path();
    if (path === null) {
      context.alert(t("dialog.editorRestartedUnsaved"));
      return;
    }
    try {
      await context.files.open_project_path(path);
      context.alert(t("dialog.editorRestartedReopened", path));
    } catch (error) {
      console.error("The last saved project could not be opened again after the restart:", error);
      write_storage_json(STORAGE_KEYS.openProjectPath, null);
      const reason = error instanceof Error ? error.message : typeof error === "string" && error !== "" ? error : t("dialog.noProjectLoaded");
      context.alert(t("dialog.editorRestartedNotReopened", path, reason));
    }
  };
}
