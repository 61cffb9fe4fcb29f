// Undo entries, the drag protocol, undo, redo and loading a project.
import { map_same } from "./lists";
import { MEDIA_RUNTIME_JOB_FIELDS, type FileMediaItem, type MediaItem, type Output, type Project } from "./model";
import { normalize_loaded_project } from "./normalize";
import { related_surface_ids, type Selection } from "./selection";
import { normalize_sequence_clips } from "./sequence_sync";
import { project_selection, type ProjectState, type UndoEntry } from "./state";

/** What an edit changes; null when it changes nothing. */
export type EditResult = Partial<Omit<ProjectState, "undoStack" | "redoStack" | "dragStart">> | null;

function entry(project: Project, selection: Selection, replaced: Project): UndoEntry {
  return { project, selection, replaced };
}

/** Runs an edit and, when it changed something, records one undo entry. */
export function record_undo(state: ProjectState, edit: (state: ProjectState) => EditResult): ProjectState {
  const result = edit(state);
  if (!result) return state;
  const next: ProjectState = { ...state, ...result, dragStart: null };
  next.project = normalize_sequence_clips(next.project);
  if (result.selection) {
    const selection = result.selection;
    if (!("selectedMediaItemIds" in result) && selection.type !== "mediaItem") next.selectedMediaItemIds = [];
    if (!("selectedOutputIds" in result) && selection.type !== "output") next.selectedOutputIds = [];
    if (!("selectedSurfaceIds" in result) && selection.type !== "projectionTarget") {
      next.selectedSurfaceIds = related_surface_ids(next.project, selection, state.selectedSurfaceIds);
    }
    if (!("focusedSelection" in result)) next.focusedSelection = selection;
  }
  next.undoStack = [...state.undoStack, entry(state.project, state.selection, next.project)];
  next.redoStack = [];
  return next;
}

// Drags

/**
 * The project of the drag's first preview (of the drag named `key`, else of
 * any), with what arrived meanwhile without an entry; null without one.
 */
export function drag_start_project(state: ProjectState, key?: string): Project | null {
  const start = state.dragStart;
  if (!start || (key !== undefined && start.key !== key)) return null;
  return carry_unrecorded_state(start.project, state.project, start.project);
}

/** A preview keeps the project as it was at the drag's first move. */
export function drag_preview(state: ProjectState, key: string, project: Project): ProjectState {
  if (project === state.project) return state;
  const dragStart = state.dragStart?.key === key ? state.dragStart : { key, project: state.project };
  return { ...state, project, dragStart };
}

/**
 * The commit of a drag: sets the committed project and pushes the project of
 * the drag's first preview (else the one rebuilt from the starting values).
 * A clip drag released at its starting values puts the drag's first project
 * back and records nothing, so fades cut by a preview come back too.
 */
export function drag_commit(
  state: ProjectState,
  key: string,
  committed: Project,
  rebuiltBefore: () => Project,
  mode: { alwaysRecord: true } | { alwaysRecord: false; releasedAtStart: boolean },
): ProjectState {
  // Imports, proxy results and bake progress that arrived during the drag are not the drag's to undo.
  const started = drag_start_project(state, key);
  if (!mode.alwaysRecord) {
    if (started && (mode.releasedAtStart || projects_equal(committed, started))) {
      return { ...state, project: started, dragStart: null };
    }
    if (!started && committed === state.project && (mode.releasedAtStart || rebuiltBefore() === state.project)) {
      return state.dragStart ? { ...state, dragStart: null } : state;
    }
  }
  const before = started ?? rebuiltBefore();
  return {
    ...state,
    project: committed,
    dragStart: null,
    undoStack: [...state.undoStack, entry(before, state.selection, committed)],
    redoStack: [],
  };
}

/**
 * A drag the system cut short: the project of its first preview comes back
 * (with what arrived meanwhile without an entry) and nothing is recorded.
 */
export function cancelDrag(state: ProjectState): ProjectState {
  const started = drag_start_project(state);
  return started ? { ...state, project: started, dragStart: null } : state;
}

function projects_equal(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const ka = Object.keys(a);
  const kb = Object.keys(b);
  if (ka.length !== kb.length) return false;
  return ka.every((key) => projects_equal((a as Record<string, unknown>)[key], (b as Record<string, unknown>)[key]));
}

// Restoring

function carry_media_runtime(restored: MediaItem, current: MediaItem): MediaItem {
  if (restored.type === "sequence" || current.type === "sequence") return restored;
  let next: FileMediaItem | null = null;
  for (const key of MEDIA_RUNTIME_JOB_FIELDS) {
    if (restored[key] === current[key]) continue;
    next ??= { ...restored };
    if (current[key] === undefined) delete next[key];
    else (next as unknown as Record<string, unknown>)[key] = current[key];
  }
  return next ?? restored;
}

function carry_output(restored: Output, current: Output, replaced: Output | undefined): Output {
  let next = restored;
  const bakeChanged = !replaced || current.bake !== replaced.bake;
  if (bakeChanged && current.bake !== restored.bake) next = { ...next, bake: current.bake };
  const displayChanged = !replaced || current.displayId !== replaced.displayId;
  if (displayChanged && current.displayId !== restored.displayId) {
    next = { ...next };
    if (current.displayId === undefined) delete next.displayId;
    else next.displayId = current.displayId;
  }
  return next;
}

/**
 * Carries into a restored project what changed since the entry was pushed
 * without an entry of its own: media imported since, the proxy and HAP
 * fields of media items, bake records and display assignments.
 */
export function carry_unrecorded_state(restored: Project, current: Project, replaced: Project): Project {
  const currentMedia = new Map(current.mediaItems.map((item) => [item.id, item]));
  let mediaItems = map_same(restored.mediaItems, (item) => {
    const now = currentMedia.get(item.id);
    return now ? carry_media_runtime(item, now) : item;
  });
  const known = new Set([...replaced.mediaItems, ...restored.mediaItems].map((item) => item.id));
  const added = current.mediaItems.filter((item) => !known.has(item.id));
  if (added.length > 0) mediaItems = [...mediaItems, ...added];

  const currentOutputs = new Map(current.outputs.map((output) => [output.id, output]));
  const replacedOutputs = new Map(replaced.outputs.map((output) => [output.id, output]));
  const outputs = map_same(restored.outputs, (output) => {
    const now = currentOutputs.get(output.id);
    return now ? carry_output(output, now, replacedOutputs.get(output.id)) : output;
  });
  if (mediaItems === restored.mediaItems && outputs === restored.outputs) return restored;
  return { ...restored, mediaItems, outputs };
}

function selection_lists(selection: Selection) {
  return {
    selectedMediaItemIds: selection.type === "mediaItem" ? [selection.id] : [],
    selectedSurfaceIds: selection.type === "projectionTarget" ? [selection.id] : [],
    selectedOutputIds: selection.type === "output" ? [selection.id] : [],
  };
}

function restore(state: ProjectState, from: "undoStack" | "redoStack"): ProjectState {
  const stack = state[from];
  const top = stack[stack.length - 1];
  if (!top) return state;
  const project = normalize_sequence_clips(carry_unrecorded_state(top.project, state.project, top.replaced));
  const pushed = entry(state.project, state.selection, project);
  const to = from === "undoStack" ? "redoStack" : "undoStack";
  return {
    ...state,
    project,
    selection: top.selection,
    focusedSelection: top.selection,
    ...selection_lists(top.selection),
    [from]: stack.slice(0, -1),
    [to]: [...state[to], pushed],
    dragStart: null,
  };
}

export function undo(state: ProjectState): ProjectState {
  return restore(state, "undoStack");
}

export function redo(state: ProjectState): ProjectState {
  return restore(state, "redoStack");
}

export function loadProject(state: ProjectState, project: Project): ProjectState {
  const loaded = normalize_loaded_project(normalize_sequence_clips(project));
  const next: ProjectState = {
    ...state,
    project: loaded,
    selection: project_selection(loaded),
    focusedSelection: null,
    selectedMediaItemIds: [],
    selectedLayerIds: [],
    selectedSurfaceIds: [],
    currentTime: 0,
    isPlaying: false,
    undoStack: [],
    redoStack: [],
    dragStart: null,
  };
  delete next.clipboard;
  return next;
}
