// The editor after its page's web process died: the host loads the page
// again with "restarted=1" in its query. Nothing the dead page held in
// memory comes back, so the page keeps the path of the open project in local
// storage all along, and a restarted editor opens that project's last saved
// version again and says what was lost. The output windows outlive the page,
// still showing what it last published, so their labels are kept in storage
// too and a restarted editor takes them back.
import type { FrameStore } from "./frame_store";
import type { Translate } from "../i18n/translate";
import type { ProjectFileCommands } from "./project_files";
import type { NativeEngineController } from "../engine/native_engine_controller";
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

export function read_output_window_labels(): string[] {
  const labels = read_storage_json(STORAGE_KEYS.openOutputWindows);
  return Array.isArray(labels) ? labels.filter((label): label is string => typeof label === "string" && label !== "") : [];
}

/**
 * Stores the labels of the open output windows whenever they change; returns
 * the unsubscribe. A fresh page has no windows yet; a restarted one keeps the
 * stored labels for its take-back.
 */
export function keep_output_window_labels(native: Pick<NativeEngineController, "getState" | "subscribe">, restarted: boolean): () => void {
  let labels = native.getState().outputWindowLabels;
  if (!restarted) write_storage_json(STORAGE_KEYS.openOutputWindows, labels);
  return native.subscribe(() => {
    const next = native.getState().outputWindowLabels;
    if (next === labels) return;
    labels = next;
    write_storage_json(STORAGE_KEYS.openOutputWindows, labels);
  });
}

export interface OutputTakeBack {
  /** Tells the windows the editor's own show, drawn by the page. */
  publish(): void;
  close_renderer(label: string): Promise<unknown>;
  /** The windows are the editor's again: open, and following it. */
  adopt(labels: readonly string[]): void;
}

/**
 * A restarted editor's windows: the lost show goes from the pages at once and
 * from the engine's layers over them (all asked before any message box can
 * hold the page); then they follow the editor as if it had opened them.
 */
export async function take_back_output_windows(labels: readonly string[], steps: OutputTakeBack): Promise<void> {
  steps.publish();
  const closed = await Promise.allSettled(labels.map((label) => steps.close_renderer(label)));
  for (const result of closed) if (result.status === "rejected") console.error("Failed to close native renderer:", result.reason);
  steps.adopt(labels);
}
