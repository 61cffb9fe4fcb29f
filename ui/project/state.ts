// The editor's store state: project, selections, playhead, history, clipboard.
import { normalize_loaded_project } from "./normalize";
import { create_empty_project } from "./factories";
import { UNTITLED_PROJECT_NAME } from "./media";
import type { AudioClip, Project, VisualClip } from "./model";
import type { Selection } from "./selection";

export interface UndoEntry {
  project: Project;
  selection: Selection;
  /**
   * The project this entry replaced when it was pushed. Whatever differs
   * between it and the project at restore time changed without an entry
   * (imports, proxy and HAP jobs, bakes, display assignment) and is carried
   * into the restored project.
   */
  replaced: Project;
}

export interface ClipboardEntry {
  type: "visualClip" | "audioClip";
  clip: VisualClip | AudioClip;
  layerId: string;
}

/** The project as it was at the first preview of the drag in progress. */
export interface DragStart {
  key: string;
  project: Project;
}

export interface ProjectState {
  project: Project;
  selection: Selection;
  focusedSelection: Selection | null;
  selectedMediaItemIds: string[];
  selectedLayerIds: string[];
  selectedSurfaceIds: string[];
  selectedOutputIds: string[];
  currentTime: number;
  isPlaying: boolean;
  undoStack: UndoEntry[];
  redoStack: UndoEntry[];
  clipboard?: ClipboardEntry;
  dragStart: DragStart | null;
}

export function project_selection(project: Project): Selection {
  return { type: "project", id: project.id };
}

export function create_initial_state(project: Project = normalize_loaded_project(create_empty_project(UNTITLED_PROJECT_NAME))): ProjectState {
  return {
    project,
    selection: project_selection(project),
    focusedSelection: null,
    selectedMediaItemIds: [],
    selectedLayerIds: [],
    selectedSurfaceIds: [],
    selectedOutputIds: [],
    currentTime: 0,
    isPlaying: false,
    undoStack: [],
    redoStack: [],
    dragStart: null,
  };
}
