// Playhead and play state: no history.
import type { Project } from "./model";
import { round2 } from "./numbers";
import { active_sequence } from "./selection";
import {
  all_surface_extent,
  all_surface_in_point,
  all_surface_play_end,
  all_surface_sources,
  sequence_play_end,
  sequence_timeline_extent,
} from "./sequence_ranges";
import type { ProjectState } from "./state";

function shows_all_surfaces(state: ProjectState): boolean {
  return state.selectedSurfaceIds.length === 0;
}

function range_at(state: ProjectState, project: Project, time: number): { limit: number; playEnd: number } {
  if (shows_all_surfaces(state) && all_surface_sources(project).length > 0) {
    const limit = all_surface_extent(project, time);
    const playEnd = all_surface_play_end(project);
    if (limit > 0 && playEnd > 0) return { limit, playEnd };
  }
  const sequence = active_sequence(project);
  return { limit: sequence_timeline_extent(sequence, time), playEnd: sequence_play_end(sequence) };
}

export interface SetTimeOptions {
  stopAtPlaybackEnd?: boolean;
}

export function setCurrentTime(state: ProjectState, time: number, options: SetTimeOptions = {}): ProjectState {
  if (!Number.isFinite(time)) return state;
  const t = Math.max(0, round2(time));
  const { limit, playEnd } = range_at(state, state.project, t);
  const currentTime = Math.min(limit, t);
  const stop = state.isPlaying && options.stopAtPlaybackEnd !== false && currentTime >= playEnd;
  if (currentTime === state.currentTime && !stop) return state;
  return { ...state, currentTime, isPlaying: stop ? false : state.isPlaying };
}

export function setIsPlaying(state: ProjectState, isPlaying: boolean): ProjectState {
  return state.isPlaying === isPlaying ? state : { ...state, isPlaying };
}

export function togglePlayback(state: ProjectState): ProjectState {
  const { project } = state;
  const all = shows_all_surfaces(state);
  const allEnd = all ? all_surface_play_end(project) : 0;
  const playEnd = allEnd > 0 ? allEnd : sequence_play_end(active_sequence(project));
  if (!(playEnd > 0)) return state;
  const t = state.currentTime;
  let currentTime = t;
  if (all) {
    const restart = all_surface_in_point(project);
    if (t < restart || t >= playEnd) currentTime = restart;
  } else if (t >= playEnd) {
    currentTime = 0;
  }
  return { ...state, isPlaying: !state.isPlaying, currentTime };
}
