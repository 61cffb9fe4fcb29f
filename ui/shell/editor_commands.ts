// What the editor's menus and keys do: each menu command and shortcut action
// mapped onto the project store, the frame, the project files and the
// transport.
import { centre_surface_output, centre_surface_uv, normalize_quad_to_bounds, reset_surface_uv_corners } from "../preview/quad_edit";
import type { QuadCorner } from "../project/geometry";
import { round2 } from "../project/numbers";
import { active_sequence } from "../project/selection";
import { toggle_timeline_snap } from "../timeline/view_store";
import type { ProjectStore } from "../project/store";
import type { FrameStore, ProjectionItemMenuState } from "./frame_store";
import type { MenuCommand } from "./menu_model";
import type { ProjectFileCommands } from "./project_files";
import type { ShortcutAction } from "./shortcuts";
import { timeline_view } from "./editor_views";
import type { EditorTransport } from "../engine/editor_transport";

// The source video pane while it is on screen: its item and video element.
export interface SourceVideo {
  mediaItemId: string;
  element: HTMLVideoElement;
}

export interface EditorCommandContext {
  store: ProjectStore;
  frame: FrameStore;
  files: ProjectFileCommands;
  transport: Pick<EditorTransport, "togglePlayback" | "toggleLoop">;
  source_video(): SourceVideo | null;
  // null while media import is not available
  import_media_dialog: (() => void) | null;
}

export function create_editor_commands(context: EditorCommandContext) {
  const { store, frame, files, transport } = context;

  // Selected media items go first, never the timeline selection beside them.
  function delete_selection(options: { ripple: boolean }): void {
    if (store.getState().selectedMediaItemIds.length > 0) store.deleteSelectedMediaItems();
    else store.deleteSelected(options);
  }

  function select_active_sequence(): void {
    const sequence = active_sequence(store.getState().project);
    if (sequence) store.select({ type: "sequence", id: sequence.id });
  }

  // The source pane's marks while it shows the one selected video, else the
  // all-surface timeline's points, else the active sequence's.
  function set_point(kind: "in" | "out"): void {
    const state = store.getState();
    const source = context.source_video();
    const selectedId = state.selectedMediaItemIds.length === 1 ? state.selectedMediaItemIds[0] : undefined;
    const item = state.project.mediaItems.find((candidate) => candidate.id === selectedId);
    if (item?.type === "video" && source?.mediaItemId === item.id) {
      const duration = item.duration ?? 0;
      const marks = frame.getState().sourceMarks[item.id];
      const inPoint = Math.min(marks?.inPoint ?? 0, duration);
      const outPoint = Math.min(marks?.outPoint ?? duration, duration);
      const time = source.element.currentTime;
      if (kind === "in") frame.setSourceMarks(item.id, { inPoint: round2(Math.min(time, outPoint)) });
      else frame.setSourceMarks(item.id, { outPoint: round2(Math.max(time, inPoint)) });
      return;
    }
    if (timeline_view(state).allSurfaceShown) {
      if (kind === "in") store.setAllSurfaceInPoint(state.currentTime);
      else store.setAllSurfaceOutPoint(state.currentTime);
      return;
    }
    const sequence = active_sequence(state.project);
    if (!sequence) return;
    if (kind === "in") store.setSequenceInPoint(sequence.id, state.currentTime);
    else store.setSequenceOutPoint(sequence.id, state.currentTime);
  }

  const SHORTCUTS: Record<ShortcutAction, () => void> = {
    save: () => void files.save_current_project(false),
    "save-as": () => void files.save_current_project(true),
    undo: () => store.undo(),
    redo: () => store.redo(),
    cut: () => store.cutSelected(),
    copy: () => store.copySelected(),
    paste: () => store.pasteClipboard(),
    "select-active-sequence": select_active_sequence,
    "toggle-playback": () => transport.togglePlayback(),
    "toggle-loop": () => transport.toggleLoop(),
    "delete-ripple": () => delete_selection({ ripple: true }),
    delete: () => delete_selection({ ripple: false }),
    "trim-start": () => store.trimSelectedClipStart(),
    "trim-end": () => store.trimSelectedClipEnd(),
    split: () => store.splitSelectedClip(),
    "in-point": () => set_point("in"),
    "out-point": () => set_point("out"),
  };

  function run_shortcut(action: ShortcutAction): void {
    SHORTCUTS[action]();
  }

  // The projection item menu acts on the surface or output it was opened for.
  function run_projection_item(command: MenuCommand, menu: ProjectionItemMenuState): void {
    const { project } = store.getState();
    if (menu.type === "output") {
      if (command.type === "delete-output") store.deleteOutput(menu.id);
      return;
    }
    const surface = project.surfaces.find((candidate) => candidate.id === menu.id);
    if (!surface) return;
    const sequence = active_sequence(project) ?? { width: 1920, height: 1080 };
    switch (command.type) {
      case "reset-position":
        if (menu.reset) menu.reset();
        else if (menu.internal) {
          const transform = menu.pointKeys?.length
            ? reset_surface_uv_corners(surface.sourceUv, menu.pointKeys as QuadCorner[], sequence)
            : centre_surface_uv(surface.sourceUv, sequence);
          store.updateSurfaceSourceUvs([{ targetId: surface.id, transform, previousTransform: surface.sourceUv }]);
        } else {
          const transform = centre_surface_output(surface.outputTransform, sequence);
          store.updateSurfaceOutputTransforms([{ targetId: surface.id, transform, previousTransform: surface.outputTransform }]);
        }
        frame.setSurfaceTutorialShownAt(null);
        return;
      case "match-shape":
        store.updateSurfaceSourceUvs([
          { targetId: surface.id, transform: normalize_quad_to_bounds(surface.outputTransform), previousTransform: surface.sourceUv },
        ]);
        return;
      case "move-surface":
        store.moveSurface(surface.id, command.index);
        return;
      case "delete-surface":
        store.deleteSurface(surface.id);
        return;
    }
  }

  // The application menus and the sequence add and media context menus.
  function run_menu_command(command: MenuCommand): void {
    switch (command.type) {
      case "new-project":
        return frame.setNewProjectOpen(true);
      case "open":
        return void files.open_project_dialog();
      case "save":
        return void files.save_current_project(false);
      case "save-as":
        return void files.save_current_project(true);
      case "open-recent":
        return void files.open_recent_project(command.entry);
      case "undo":
        return store.undo();
      case "redo":
        return store.redo();
      case "cut":
        return store.cutSelected();
      case "copy":
        return store.copySelected();
      case "paste":
        return store.pasteClipboard();
      case "delete":
        return delete_selection({ ripple: false });
      case "toggle-snapping":
        return toggle_timeline_snap();
      case "settings":
        return frame.openSettings(false);
      case "about":
        return frame.setAboutOpen(true);
      case "new-sequence":
        return frame.setSequenceDialog({ mode: "create" });
      case "import-media":
        return context.import_media_dialog?.();
      case "delete-media-items":
        return store.deleteSelectedMediaItems();
      case "sequence-options":
        return frame.setSequenceDialog({ mode: "edit", sequenceId: command.sequenceId });
      default:
        // the projection item menu's own commands: run_projection_item
        return;
    }
  }

  return { delete_selection, run_shortcut, run_menu_command, run_projection_item };
}

export type EditorCommands = ReturnType<typeof create_editor_commands>;
