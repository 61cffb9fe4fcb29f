// Timeline clip drags: previews on every move, one entry at release.
import { move_clip, resize_clip, set_clip_fades } from "./clip_drags";
import { drag_commit, drag_preview } from "./history";
import { normalize_sequence_clips } from "./sequence_sync";
import type { ProjectState } from "./state";

export function moveClipPreview(state: ProjectState, clipId: string, start: number, targetLayerId?: string): ProjectState {
  return drag_preview(state, `moveClip:${clipId}`, normalize_sequence_clips(move_clip(state.project, clipId, start, targetLayerId, false)));
}

export function moveClip(
  state: ProjectState,
  clipId: string,
  start: number,
  startAtDragStart: number | undefined,
  targetLayerId: string | undefined,
  layerAtDragStart: string | undefined,
): ProjectState {
  const current = state.project;
  return drag_commit(
    state,
    `moveClip:${clipId}`,
    normalize_sequence_clips(move_clip(current, clipId, start, targetLayerId, true)),
    () =>
      startAtDragStart === undefined
        ? current
        : normalize_sequence_clips(move_clip(current, clipId, startAtDragStart, layerAtDragStart, false)),
    false,
  );
}

export function resizeClipPreview(state: ProjectState, clipId: string, start: number, duration: number, sourceIn: number): ProjectState {
  return drag_preview(state, `resizeClip:${clipId}`, normalize_sequence_clips(resize_clip(state.project, clipId, start, duration, sourceIn)));
}

export function resizeClip(
  state: ProjectState,
  clipId: string,
  start: number,
  duration: number,
  sourceIn: number,
  startAtDragStart: number,
  durationAtDragStart: number,
  sourceInAtDragStart: number,
): ProjectState {
  const current = state.project;
  return drag_commit(
    state,
    `resizeClip:${clipId}`,
    normalize_sequence_clips(resize_clip(current, clipId, start, duration, sourceIn)),
    () => normalize_sequence_clips(resize_clip(current, clipId, startAtDragStart, durationAtDragStart, sourceInAtDragStart)),
    false,
  );
}

export function setClipFadePreview(state: ProjectState, clipId: string, fadeIn: number, fadeOut: number): ProjectState {
  return drag_preview(state, `setClipFade:${clipId}`, normalize_sequence_clips(set_clip_fades(state.project, clipId, fadeIn, fadeOut)));
}

export function setClipFade(
  state: ProjectState,
  clipId: string,
  fadeIn: number,
  fadeOut: number,
  fadeInAtDragStart: number,
  fadeOutAtDragStart: number,
): ProjectState {
  const current = state.project;
  return drag_commit(
    state,
    `setClipFade:${clipId}`,
    normalize_sequence_clips(set_clip_fades(current, clipId, fadeIn, fadeOut)),
    () => normalize_sequence_clips(set_clip_fades(current, clipId, fadeInAtDragStart, fadeOutAtDragStart)),
    false,
  );
}
