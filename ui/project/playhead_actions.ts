// Playhead and play state: no history.
import type { Project } from "./model";
import { round2 } from "./numbers";
import { editor_play_range, playback_start_time, shows_all_surface_timeline } from "./play_range";
import { active_sequence } from "./selection";
import { all_surface_extent, sequence_timeline_extent } from "./sequence_ranges";
import type { ProjectState } from "./state";

// How far the playhead may go: the extent of the timeline that is shown.
function playhead_limit(state: ProjectState, project: Project, time: number): number {
  if (shows_all_surface_timeline(state)) {
    const limit = all_surface_extent(project, time);
    if (limit > 0) return limit;
  }
  return sequence_timeline_extent(active_sequence(project), time);
}

export interface SetTimeOptions {
  stopAtPlaybackEnd?: boolean;
}

export function setCurrentTime(state: ProjectState, time: number, options: SetTimeOptions = {}): ProjectState {
  if (!Number.isFinite(time)) return state;
  const t = Math.max(0, round2(time));
  const currentTime = Math.min(playhead_limit(state, state.project, t), t);
  const stop = state.isPlaying && options.stopAtPlaybackEnd !== false && currentTime >= editor_play_range(state).end;
  if (currentTime === state.currentTime && !stop) return state;
  return { ...state, currentTime, isPlaying: stop ? false : state.isPlaying };
}

export function setIsPlaying(state: ProjectState, isPlaying: boolean): ProjectState {
  return state.isPlaying === isPlaying ? state : { ...state, isPlaying };
}

export function togglePlayback(state: ProjectState): ProjectState {
  if (!(editor_play_range(state).end > 0)) return state;
  const currentTime = state.isPlaying ? state.currentTime : playback_start_time(state);
  return { ...state, isPlaying: !state.isPlaying, currentTime };
}
