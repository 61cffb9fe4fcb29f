// Which sequences the timeline and the preview show for the store's state,
// and which pane the preview shows beside its world pane.
import { editor_timeline_sequence, shows_all_surface_timeline } from "../project/play_range";
import { surface_view_target } from "../preview/surface_view_target";
import type { AllSurfaceOverrides } from "../project/all_surface";
import { output_enabled, type Sequence } from "../project/model";
import { active_sequence, sequence_holding } from "../project/selection";
import type { ProjectState } from "../project/state";

export interface TimelineView {
  // the sequence the timeline panel shows, none for a project without surfaces
  timelineSequence: Sequence | null;
  allSurfaceShown: boolean;
  readOnly: boolean;
}

// What the two views read of the store's state.
export type ViewState = Pick<ProjectState, "project" | "selection" | "selectedSurfaceIds">;

export function timeline_view(state: ViewState, overrides: AllSurfaceOverrides = {}): TimelineView {
  const active = active_sequence(state.project) ?? null;
  const timelineSequence = editor_timeline_sequence(state, overrides);
  const allSurfaceShown = shows_all_surface_timeline(state);
  return { timelineSequence, allSurfaceShown, readOnly: timelineSequence !== null && timelineSequence !== active && !allSurfaceShown };
}

// The sequence a selection edits: what a selected surface shows (its source,
// else the active sequence), a selected sequence or sequence item, or the
// sequence holding a selected layer or clip.
function editing_target_sequence(state: ViewState): Sequence | null {
  const { project, selection } = state;
  if (selection.type === "projectionTarget") return surface_view_target(project, selection)?.sequence ?? null;
  const id = selected_sequence_id(state);
  return id === null ? null : (project.sequences.find((s) => s.id === id) ?? null);
}

// The preview shows what the selection edits, else follows the timeline; a
// project without surfaces previews its active sequence only for a selected
// enabled output whose bake is ready.
export function preview_sequence(state: ViewState, view: TimelineView): Sequence | null {
  const target = editing_target_sequence(state);
  if (target) return target;
  if (view.allSurfaceShown) return view.timelineSequence;
  const { project, selection } = state;
  const active = active_sequence(project) ?? null;
  if (project.surfaces.length > 0) return active;
  if (selection.type !== "output") return null;
  const output = project.outputs.find((candidate) => candidate.id === selection.id);
  return output && output_enabled(output) && output.bake.status === "ready" && output.bake.path ? active : null;
}

export interface EditorViews extends TimelineView {
  previewSequence: Sequence | null;
}

const NO_OVERRIDES: AllSurfaceOverrides = {};
let last: (ViewState & { overrides: AllSurfaceOverrides; views: EditorViews }) | null = null;

// Both views, worked out once for each project, selection, surface selection
// and set of drag overrides however many readers ask: the all-surface
// sequence is rebuilt only when one of them changes, not on every playhead
// write. The overrides make both views follow an all-surface clip drag.
export function editor_views(state: ViewState, overrides: AllSurfaceOverrides = NO_OVERRIDES): EditorViews {
  if (
    last &&
    last.project === state.project &&
    last.selection === state.selection &&
    last.selectedSurfaceIds === state.selectedSurfaceIds &&
    last.overrides === overrides
  ) {
    return last.views;
  }
  const view = timeline_view(state, overrides);
  const views = { ...view, previewSequence: preview_sequence(state, view) };
  last = { project: state.project, selection: state.selection, selectedSurfaceIds: state.selectedSurfaceIds, overrides, views };
  return views;
}

export type SidePane =
  | { kind: "input-view"; surfaceId: string }
  | { kind: "sequence-view"; sequenceId: string }
  | { kind: "source-video"; mediaItemId: string };

function selected_sequence_id(state: ViewState): string | null {
  const { project, selection } = state;
  if (selection.type === "sequence") return project.sequences.some((s) => s.id === selection.id) ? selection.id : null;
  if (selection.type === "mediaItem") {
    const item = project.mediaItems.find((candidate) => candidate.id === selection.id);
    return item?.type === "sequence" ? item.sequenceId : null;
  }
  return sequence_holding(project, selection)?.id ?? null;
}

// The pane beside the world pane: the source video of the one focused video
// item, else the input view of a selected surface with a sequence to show,
// else the sequence the selection resolves to when it is not the active
// sequence's own layer or clip.
export function side_pane(state: ProjectState): SidePane | null {
  const { project, selection, focusedSelection, selectedMediaItemIds } = state;
  if (selectedMediaItemIds.length === 1 && focusedSelection?.type === "mediaItem") {
    const item = project.mediaItems.find((candidate) => candidate.id === selectedMediaItemIds[0]);
    if (item?.type === "video") return { kind: "source-video", mediaItemId: item.id };
  }
  if (selection.type === "projectionTarget" && surface_view_target(project, selection)) return { kind: "input-view", surfaceId: selection.id };
  const sequenceId = selected_sequence_id(state);
  if (sequenceId === null) return null;
  const outsideActive = sequenceId !== project.activeSequenceId;
  if (selection.type === "sequence" || selection.type === "mediaItem" || outsideActive) return { kind: "sequence-view", sequenceId };
  return null;
}
