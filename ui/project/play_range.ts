// Where the editor plays: the end at which playback stops (or wraps) and the
// start it loops back to, for the sequence the timeline shows. The store's
// playhead actions and the transport's clock both read it, so the two never
// disagree about where playback ends.
import { build_all_surface_sequence, type AllSurfaceOverrides } from "./all_surface";
import type { Sequence } from "./model";
import { active_sequence, type SelectionType } from "./selection";
import {
  all_surface_in_point,
  all_surface_play_end,
  all_surface_sources,
  sequence_in_point,
  sequence_play_end,
} from "./sequence_ranges";
import type { ProjectState } from "./state";

const OWN_TIMELINE_SELECTIONS: readonly SelectionType[] = ["sequence", "videoLayer", "audioLayer", "visualClip", "audioClip"];

type RangeState = Pick<ProjectState, "project" | "selection" | "selectedSurfaceIds">;

// With nothing that names a sequence selected, the timeline shows every
// surface's sequence side by side.
function wants_all_surface_timeline(state: RangeState): boolean {
  return state.selectedSurfaceIds.length === 0 && !OWN_TIMELINE_SELECTIONS.includes(state.selection.type);
}

export function shows_all_surface_timeline(state: RangeState): boolean {
  return wants_all_surface_timeline(state) && all_surface_sources(state.project).length > 0;
}

/**
 * The sequence the timeline panel shows (and the native engine decodes
 * around): the all-surface timeline, the active sequence, or none when the
 * all-surface timeline is wanted but the project has no surfaces.
 */
export function editor_timeline_sequence(state: RangeState, overrides: AllSurfaceOverrides = {}): Sequence | null {
  const active = active_sequence(state.project) ?? null;
  if (!wants_all_surface_timeline(state)) return active;
  if (state.project.surfaces.length === 0) return null;
  return build_all_surface_sequence(state.project, overrides) ?? active;
}

export interface PlayRange {
  /** Playback stops (or wraps when looping) here. */
  end: number;
  /** Looping and the jump to the beginning go here. */
  loopStart: number;
}

export function editor_play_range(state: RangeState): PlayRange {
  const { project } = state;
  if (shows_all_surface_timeline(state)) {
    const end = all_surface_play_end(project);
    return { end: end !== 0 ? end : sequence_play_end(active_sequence(project)), loopStart: all_surface_in_point(project) };
  }
  const sequence = active_sequence(project);
  return { end: sequence_play_end(sequence), loopStart: sequence_in_point(sequence) };
}

/**
 * Where playback starts from the playhead: the range start when the playhead
 * lies before it or at or after the range end, else the playhead. It is also
 * the time a frozen editor preview holds while outputs play.
 */
export function playback_start_time(state: RangeState & Pick<ProjectState, "currentTime">): number {
  const { end, loopStart } = editor_play_range(state);
  const t = state.currentTime;
  return t < loopStart || t >= end ? loopStart : t;
}
