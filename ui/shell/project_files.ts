// The project-file commands of the editor: New Project, Open (dialog, recent
// entry, browser file) and Save / Save As, through the native file commands
// and dialogs on the desktop, or a file input and a download in a browser.
import type { MediaItem, Project } from "../project/model";
import { create_default_project, create_empty_project } from "../project/factories";
import { display_project_name, PRESET_MEDIA_PROJECT_NAME, UNTITLED_PROJECT_NAME } from "../project/media";
import { hydrate_loaded_project, parse_project_document, project_document_text, revoke_media_object_urls } from "../project/project_file";
import { project_file_host } from "../host/project_host";
import type { ProjectStore } from "../project/store";
import type { FrameStore, UnsavedChangesAnswer } from "./frame_store";
import { invoke, native_runtime_available, open_dialog, save_dialog } from "../host/host";
import type { Translate } from "../i18n/translate";
import type { RunNativeAction } from "../host/native_action";
import { forget_recent_project, remember_recent_project, type RecentProjectEntry } from "./recent_projects";
import type { SavedState } from "./saved_state";

export const PROJECT_EXTENSION = ".qiro";
export const PROJECT_FILTER_NAME = "QIRO Project";
export const OPEN_PROJECT_TIMEOUT_MS = 30000;

export interface PresetMediaEntry {
  path: string;
  folder: string;
}

export interface SaveResult {
  name: string;
  path?: string;
}

export interface ProjectFileContext {
  store: ProjectStore;
  frame: FrameStore;
  // the current locale's translation, read at each use
  t(): Translate;
  run_native_action: RunNativeAction;
  alert(text: string): void;
  confirm(text: string): boolean;
  prompt(text: string, proposed: string): string | null;
  // the proxy queue and the job list shown in the menu bar start afresh
  reset_proxy_work(): void;
  // the list answered at start-up, kept for New Project
  presetMedia: { remembered(): PresetMediaEntry[]; remember(list: PresetMediaEntry[]): void };
  analyze_preset_media(list: PresetMediaEntry[]): Promise<MediaItem[]>;
  project_file_input(): HTMLInputElement | null;
  // what was last saved or opened, and the question asked before it is given up
  saved: SavedState;
  ask_unsaved_changes(projectName: string): Promise<UnsavedChangesAnswer>;
}

function failure_text(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

// The host rejects with its text as a plain string: that text says more
// (a moved file, a refused folder) than the general fallback does.
function open_failure_text(error: unknown, fallback: string): string {
  if (error instanceof Error) return error.message;
  return typeof error === "string" && error !== "" ? error : fallback;
}

// What the host answers for a file that is not text, as random bytes are.
export const NOT_TEXT_FILE_ERROR = "stream did not contain valid UTF-8";

// Such a file is told in the user's words, the host's text after them.
function load_failure(error: unknown, t: Translate): unknown {
  if (error !== NOT_TEXT_FILE_ERROR) return error;
  return new Error(`${t("dialog.notQiroProject")}\n\n${t("dialog.details", error)}`);
}

// ".qiro" unless the name already ends with it (in any letter case).
export function with_project_extension(name: string): string {
  return name.toLowerCase().endsWith(PROJECT_EXTENSION) ? name : name + PROJECT_EXTENSION;
}

export function default_project_file_name(project: Pick<Project, "name">): string {
  return (project.name || UNTITLED_PROJECT_NAME) + PROJECT_EXTENSION;
}

function base_name(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] ?? path;
}

function download_text(fileName: string, text: string): void {
  const url = URL.createObjectURL(new Blob([text], { type: "application/json" }));
  try {
    const link = document.createElement("a");
    link.href = url;
    link.download = fileName;
    document.body.appendChild(link);
    link.click();
    link.remove();
  } finally {
    URL.revokeObjectURL(url);
  }
}

export function create_project_file_commands(context: ProjectFileContext) {
  const { store, frame } = context;

  // The common tail of every open: the old project's object URLs go, the new
  // one comes in with a fresh history, proxy work and playhead.
  function install(project: Project, path: string | null): void {
    const previous = store.getState().project.mediaItems;
    store.loadProject(project);
    context.saved.mark_saved(store.getState().project);
    revoke_media_object_urls(previous);
    context.reset_proxy_work();
    store.setCurrentTime(0);
    frame.setCurrentProjectPath(path);
  }

  // True when the project may be given up: nothing would be lost, the user
  // chose not to keep it, or it was saved now. Cancelling (here or in the
  // save dialog) and a failed save keep it.
  async function may_discard_changes(): Promise<boolean> {
    const project = store.getState().project;
    if (!context.saved.has_unsaved_changes(project)) return true;
    const answer = await context.ask_unsaved_changes(display_project_name(project.name, frame.getState().currentProjectPath));
    if (answer === "cancel") return false;
    if (answer === "discard") return true;
    return save_current_project(false);
  }

  function remember(entry: { name: string; path?: string }): void {
    frame.setRecentProjects(remember_recent_project(entry, frame.getState().recentProjects));
  }

  // Reads, hydrates and installs a project text. Throws the reader's text,
  // or "Project file could not be loaded." where a file the reader accepted
  // still fails inside: what broke goes to the console, never to the user.
  // Nothing changes before the project is read, hydrated and loaded whole.
  async function open_project_text(text: string, path: string | null): Promise<Project> {
    const parsed = parse_project_document(text);
    if (!parsed.ok) throw new Error(parsed.error);
    try {
      const project = await hydrate_loaded_project(parsed.document, project_file_host());
      install(project, path);
      return project;
    } catch (error) {
      console.error("Project file could not be loaded:", error);
      throw new Error(context.t()("dialog.noProjectLoaded"));
    }
  }

  async function open_project_path(path: string): Promise<void> {
    const text = await invoke<string>("load_project_file", { path }).catch((error: unknown) => {
      throw load_failure(error, context.t());
    });
    const project = await open_project_text(text, path);
    remember({ name: display_project_name(project.name, path), path });
  }

  async function new_project(withPresetMedia: boolean): Promise<void> {
    if (!(await may_discard_changes())) return;
    revoke_media_object_urls(store.getState().project.mediaItems);
    store.loadProject(withPresetMedia ? create_empty_project(PRESET_MEDIA_PROJECT_NAME) : create_default_project());
    context.saved.mark_saved(store.getState().project);
    if (withPresetMedia && native_runtime_available()) {
      try {
        let list = context.presetMedia.remembered();
        if (list.length === 0) {
          list = await invoke<PresetMediaEntry[]>("list_preset_media");
          context.presetMedia.remember(list);
        }
        const items = await context.analyze_preset_media(list);
        context.saved.keep_saved_across(() => store.getState().project, () => store.importMediaItems(items, { selectImported: false }));
      } catch (error) {
        console.error("Failed to include preset media in new project:", error);
      }
    }
    context.reset_proxy_work();
    store.setCurrentTime(0);
    frame.setCurrentProjectPath(null);
    frame.setNewProjectOpen(false);
  }

  async function open_project_dialog(): Promise<void> {
    if (!(await may_discard_changes())) return;
    if (!native_runtime_available()) {
      context.project_file_input()?.click();
      return;
    }
    await context.run_native_action(async (control) => {
      const chosen = await control.awaiting_user(
        open_dialog({ multiple: false, filters: [{ name: PROJECT_FILTER_NAME, extensions: ["qiro", "json"] }] }),
      );
      const path = Array.isArray(chosen) ? (chosen.length === 1 ? chosen[0] : undefined) : chosen;
      if (typeof path === "string") await open_project_path(path);
    }, OPEN_PROJECT_TIMEOUT_MS);
  }

  async function open_project_from_file(file: File): Promise<void> {
    try {
      const project = await open_project_text(await file.text(), null);
      remember({ name: display_project_name(project.name, file.name) });
    } catch (error) {
      context.alert(open_failure_text(error, context.t()("dialog.noProjectLoaded")));
    }
  }

  async function open_recent_project(entry: RecentProjectEntry): Promise<void> {
    if (entry.path === undefined || !native_runtime_available()) return;
    if (!(await may_discard_changes())) return;
    try {
      await open_project_path(entry.path);
    } catch (error) {
      frame.setRecentProjects(forget_recent_project(entry.id, frame.getState().recentProjects));
      context.alert(open_failure_text(error, context.t()("dialog.noRecentProjectLoaded")));
    }
  }

  // The chosen path with ".qiro" added to a bare name. GTK asked about
  // replacing the name the user typed, not the one with the extension, so
  // that question is asked here. Null: the user declined.
  async function save_target(chosen: string, t: Translate): Promise<string | null> {
    const target = with_project_extension(chosen);
    if (target === chosen) return target;
    const exists = await invoke<boolean>("media_path_exists", { path: target }).catch(() => false);
    if (exists && !context.confirm(t("dialog.replaceProjectFile", base_name(target)))) return null;
    return target;
  }

  // Throws a text that names the file and gives the system's reason.
  async function save_project(project: Project, saveAs: boolean, currentPath: string | null, t: Translate): Promise<SaveResult | null> {
    const defaultName = default_project_file_name(project);
    const text = project_document_text(project);
    if (native_runtime_available()) {
      let path = !saveAs && currentPath ? currentPath : null;
      if (path === null) {
        const chosen = await save_dialog({
          defaultPath: currentPath ?? defaultName,
          filters: [{ name: PROJECT_FILTER_NAME, extensions: ["qiro"] }],
        });
        if (!chosen) return null;
        path = await save_target(chosen, t);
        if (path === null) return null;
      }
      try {
        await invoke("save_project_file", { path, contents: text });
      } catch (error) {
        throw new Error(t("error.projectSaveFailed", path, failure_text(error)));
      }
      return { name: display_project_name(project.name, path), path };
    }
    let fileName = defaultName;
    if (saveAs) {
      const answer = context.prompt(t("dialog.saveProjectAsPrompt") || "Save project as", defaultName);
      if (!answer) return null;
      fileName = answer;
    }
    fileName = with_project_extension(fileName);
    try {
      download_text(fileName, text);
    } catch (error) {
      throw new Error(t("error.projectSaveFailed", fileName, failure_text(error)));
    }
    return { name: display_project_name(project.name, fileName) };
  }

  // A failed write is told to the user and changes neither the current path
  // nor the recent list, so nobody leaves believing the work is saved.
  // True when the project was written.
  async function save_current_project(saveAs: boolean): Promise<boolean> {
    const t = context.t();
    const project = store.getState().project;
    let result: SaveResult | null;
    try {
      result = await save_project(project, saveAs, frame.getState().currentProjectPath, t);
    } catch (error) {
      console.error("Failed to save project:", error);
      context.alert(failure_text(error));
      return false;
    }
    if (!result) return false;
    context.saved.mark_saved(project);
    frame.setCurrentProjectPath(result.path ?? null);
    remember(result);
    return true;
  }

  const has_unsaved_changes = () => context.saved.has_unsaved_changes(store.getState().project);

  return {
    new_project,
    open_project_dialog,
    open_project_path,
    open_project_from_file,
    open_recent_project,
    save_project,
    save_current_project,
    may_discard_changes,
    has_unsaved_changes,
  };
}

export type ProjectFileCommands = ReturnType<typeof create_project_file_commands>;
