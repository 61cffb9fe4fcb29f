// Keeping a clip's video element at the clip's time. Exact syncs pause and
// seek to the frame; loose ones leave small differences alone.

export const EXACT_SYNC_S = 0.001;
export const LOOSE_SYNC_S = 0.04;
/** While playing, a video further than this from its clip is set back. */
export const PLAYING_DRIFT_S = 0.3;

export interface ClipTiming {
  clipTime: number;
  /** The clip's duration, used while the element's own is unknown. */
  clipDuration: number;
}

/** The clip time clamped to the element's duration (else the clip's). */
export function video_target_time(video: HTMLVideoElement, timing: ClipTiming): number {
  const duration = Number.isFinite(video.duration) && video.duration > 0 ? video.duration : timing.clipDuration;
  return Math.max(0, Math.min(timing.clipTime, duration));
}

/**
 * Moves the element to its clip's time. A seeking element records the target
 * in `pending` instead, to be applied when its seek ends.
 */
export function sync_video_to_clip(video: HTMLVideoElement, timing: ClipTiming, exact: boolean, pending: Map<string, number>, clipId: string): void {
  if (video.readyState < HTMLMediaElement.HAVE_METADATA) return;
  if (!video.paused) {
    if (!exact) return;
    video.pause();
  }
  const target = video_target_time(video, timing);
  if (video.seeking) {
    pending.set(clipId, target);
    return;
  }
  if (Math.abs(video.currentTime - target) > (exact ? EXACT_SYNC_S : LOOSE_SYNC_S)) video.currentTime = target;
}
