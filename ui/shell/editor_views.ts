// Which sequences the timeline and the preview show for the store's state,
// and which pane the preview shows beside its world pane.
import { editor_timeline_sequence, shows_all_surface_timeline } from "../engine/play_range";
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

// The preview follows the timeline; a project without surfaces previews its
// active sequence only for a selected enabled output whose bake is ready.
export function preview_sequence(state: ViewState, view: TimelineView): Sequence | null {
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

let last: (ViewState & { views: EditorViews }) | null = null;

// Both views, worked out once for each project, selection and surface
// selection however many readers ask: the all-surface sequence is rebuilt
// only when one of the three changes, not on every playhead write.
export function editor_views(state: ViewState): EditorViews {
  if (last && last.project === state.project && last.selection === state.selection && last.selectedSurfaceIds === state.selectedSurfaceIds) return last.views;
  const view = timeline_view(state);
  const views = { ...view, previewSequence: preview_sequence(state, view) };
  last = { project: state.project, selection: state.selection, selectedSurfaceIds: state.selectedSurfaceIds, views };
  return views;
}

export type SidePane =
  | { kind: "input-view"; surfaceId: string }
  | { kind: "sequence-view"; sequenceId: string }
  | { kind: "source-video"; mediaItemId: string };

function selected_sequence_id(state: ProjectState): string | null {
  const { project, selection } = state;
  if (selection.type === "sequence") return project.sequences.some((s) => s.id === selection.id) ? selection.id : null;
  if (selection.type === "mediaItem") {
    const item = project.mediaItems.find((candidate) => candidate.id === selection.id);
    return item?.type === "sequence" ? item.sequenceId : null;
  }
  return sequence_holding(project, selection)?.id ?? null;
}

// The pane beside the world pane: the source video of the one focused video
// item, else the input view of a selected surface that shows a sequence,
// else the sequence the selection resolves to when it is not the active
// sequence's own layer or clip.
export function side_pane(state: ProjectState): SidePane | null {
  const { project, selection, focusedSelection, selectedMediaItemIds } = state;
  if (selectedMediaItemIds.length === 1 && focusedSelection?.type === "mediaItem") {
    const item = project.mediaItems.find((candidate) => candidate.id === selectedMediaItemIds[0]);
    if (item?.type === "video") return { kind: "source-video", mediaItemId: item.id };
  }
  if (selection.type === "projectionTarget") {
    const surface = project.surfaces.find((candidate) => candidate.id === selection.id);
    if (surface?.sourceSequenceId && project.sequences.some((s) => s.id === surface.sourceSequenceId)) {
      return { kind: "input-view", surfaceId: surface.id };
    }
  }
  const sequenceId = selected_sequence_id(state);
  if (sequenceId === null) return null;
  const outsideActive = sequenceId !== project.activeSequenceId;
  if (selection.type === "sequence" || selection.type === "mediaItem" || outsideActive) return { kind: "sequence-view", sequenceId };
  return null;
}
