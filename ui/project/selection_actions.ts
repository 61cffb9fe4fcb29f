// Selection actions: no history.
import type { Project } from "./model";
import { with_active_sequence } from "./project_updates";
import { related_surface_ids, sequence_holding, is_timeline_selection, type Selection } from "./selection";
import { project_selection, type ProjectState } from "./state";

export type ListMode = "single" | "toggle" | "range";

/** A list click's mode: Shift extends a range, Ctrl or Cmd toggles, else one item. */
export function list_mode(event: { shiftKey?: boolean; ctrlKey?: boolean; metaKey?: boolean }): ListMode {
  if (event.shiftKey) return "range";
  if (event.ctrlKey || event.metaKey) return "toggle";
  return "single";
}

function sequence_exists(project: Project, id: string | undefined): id is string {
  return id !== undefined && project.sequences.some((sequence) => sequence.id === id);
}

export function select(state: ProjectState, selection: Selection): ProjectState {
  const { project } = state;
  if (selection.type === "projectionTarget") {
    const surface = project.surfaces.find((candidate) => candidate.id === selection.id);
    const source = surface?.sourceSequenceId;
    return {
      ...state,
      project: sequence_exists(project, source) ? with_active_sequence(project, source) : project,
      selection,
      focusedSelection: selection,
      selectedSurfaceIds: [selection.id],
      selectedMediaItemIds: [],
      selectedLayerIds: [],
      selectedOutputIds: [],
    };
  }
  let active = project.activeSequenceId;
  if (selection.type === "output") {
    const baked = project.outputs.find((output) => output.id === selection.id)?.bake.sequenceId;
    if (sequence_exists(project, baked)) active = baked;
  } else if (is_timeline_selection(selection)) {
    active = sequence_holding(project, selection)?.id ?? active;
  }
  return {
    ...state,
    project: with_active_sequence(project, active),
    selection,
    focusedSelection: selection,
    selectedMediaItemIds: selection.type === "mediaItem" ? [selection.id] : [],
    selectedLayerIds: [],
    selectedSurfaceIds: is_timeline_selection(selection) ? related_surface_ids(project, selection, state.selectedSurfaceIds) : [],
    selectedOutputIds: selection.type === "output" ? [selection.id] : [],
  };
}

/** The shared list rule of the surface, output and media multi-selections. */
export function next_selection_list(current: readonly string[], allIds: readonly string[], id: string, mode: ListMode = "single"): string[] {
  const list = current.filter((existing) => allIds.includes(existing));
  if (mode === "toggle") return list.includes(id) ? list.filter((existing) => existing !== id) : [...list, id];
  if (mode === "range" && list.length > 0) {
    const from = allIds.indexOf(list[list.length - 1]!);
    const to = allIds.indexOf(id);
    if (from < 0 || to < 0) return [id];
    return allIds.slice(Math.min(from, to), Math.max(from, to) + 1) as string[];
  }
  return [id];
}

export function setSurfaceSelection(state: ProjectState, id: string, mode: ListMode = "single"): ProjectState {
  const { project } = state;
  const ids = next_selection_list(state.selectedSurfaceIds, project.surfaces.map((surface) => surface.id), id, mode);
  const lastId = ids[ids.length - 1];
  const last = project.surfaces.find((surface) => surface.id === lastId);
  const selection: Selection = last ? { type: "projectionTarget", id: last.id } : project_selection(project);
  return {
    ...state,
    project: sequence_exists(project, last?.sourceSequenceId) ? with_active_sequence(project, last!.sourceSequenceId) : project,
    selectedSurfaceIds: ids,
    selection,
    focusedSelection: selection,
    selectedMediaItemIds: [],
    selectedOutputIds: [],
  };
}

export function setOutputSelection(state: ProjectState, id: string, mode: ListMode = "single"): ProjectState {
  const { project } = state;
  const ids = next_selection_list(state.selectedOutputIds, project.outputs.map((output) => output.id), id, mode);
  const lastId = ids[ids.length - 1];
  const last = project.outputs.find((output) => output.id === lastId);
  const selection: Selection = last ? { type: "output", id: last.id } : project_selection(project);
  const baked = last?.bake.sequenceId;
  return {
    ...state,
    project: sequence_exists(project, baked) ? with_active_sequence(project, baked) : project,
    selectedOutputIds: ids,
    selection,
    focusedSelection: selection,
    selectedMediaItemIds: [],
    selectedLayerIds: [],
    selectedSurfaceIds: [],
  };
}

export interface MediaSelectionOptions {
  preserveSurfaceSelection?: boolean;
}

export function setMediaSelection(
  state: ProjectState,
  id: string,
  mode: ListMode = "single",
  options: MediaSelectionOptions = {},
): ProjectState {
  const { project } = state;
  const ids = next_selection_list(state.selectedMediaItemIds, project.mediaItems.map((item) => item.id), id, mode);
  const selection: Selection = ids.length === 1 ? { type: "mediaItem", id: ids[0]! } : project_selection(project);
  const preserve = options.preserveSurfaceSelection === true && state.selectedSurfaceIds.length > 0;
  return {
    ...state,
    selectedMediaItemIds: ids,
    focusedSelection: selection,
    selection: preserve ? state.selection : selection,
    selectedSurfaceIds: preserve ? state.selectedSurfaceIds : [],
    selectedLayerIds: [],
    selectedOutputIds: [],
  };
}

export function setLayerSelection(state: ProjectState, id: string, additive = false): ProjectState {
  const current = state.selectedLayerIds;
  const selectedLayerIds = additive
    ? current.includes(id)
      ? current.filter((existing) => existing !== id)
      : [...current, id]
    : [id];
  return { ...state, selectedLayerIds };
}

export function clearLayerSelection(state: ProjectState): ProjectState {
  return state.selectedLayerIds.length === 0 ? state : { ...state, selectedLayerIds: [] };
}

/** A click on the stage's background: a selected surface gives way to the project; other selections keep their item. */
export function clearSurfaceSelection(state: ProjectState): ProjectState {
  if (state.selection.type === "projectionTarget") {
    const selection = project_selection(state.project);
    return { ...state, selection, focusedSelection: selection, selectedSurfaceIds: [], selectedMediaItemIds: [], selectedOutputIds: [] };
  }
  return state.selectedSurfaceIds.length === 0 ? state : { ...state, selectedSurfaceIds: [] };
}
