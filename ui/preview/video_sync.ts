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

/** A correction never aims further ahead than this: slower seeks are a broken file, not a busy machine. */
export const MAX_SEEK_LEAD_S = 3;
/** A correction that has not played on after this long is judged as it stands. */
export const CORRECTION_SETTLE_MS = 3000;
/** A clip time this far from where a correction's clock should be means the playhead was moved. */
const CLOCK_JUMP_S = 0.25;

interface Correction {
  /** When it was asked, the clip time then, and where the element was sent. */
  askedAt: number;
  clipTime: number;
  /** The element's time when its seek was first seen ended, null before. */
  landed: number | null;
}

/** One element's drift corrections while playing: the lead learnt so far and the correction under way. */
export interface DriftState {
  lead: number;
  correction: Correction | null;
}

export const new_drift_state = (): DriftState => ({ lead: 0, correction: null });

/**
 * Sets a playing element back to its clip when it drifted by more than
 * PLAYING_DRIFT_S. Seeks take time (on a busy machine a second or more, with
 * the buffering after them) while the clock runs on, so a correction aimed
 * at the clock's time lands behind it and the next one again, for ever. So
 * a correction aims ahead by the lag the last one left, and the next is
 * judged only once the element plays on after its seek.
 */
export function correct_playing_drift(video: HTMLVideoElement, timing: ClipTiming, state: DriftState, now: number): void {
  if (video.readyState < HTMLMediaElement.HAVE_METADATA) return;
  const target = video_target_time(video, timing);
  const correction = state.correction;
  if (correction) {
    const rate = video.playbackRate > 0 ? video.playbackRate : 1;
    const expected = correction.clipTime + ((now - correction.askedAt) / 1000) * rate;
    const moved = Math.abs(timing.clipTime - expected) > CLOCK_JUMP_S;
    if (!moved && now - correction.askedAt < CORRECTION_SETTLE_MS) {
      if (video.seeking) return;
      if (correction.landed === null || video.currentTime <= correction.landed + EXACT_SYNC_S) {
        correction.landed ??= video.currentTime;
        return;
      }
      // Playing on: what it lags now, the last lead did not cover.
      state.lead = Math.max(0, Math.min(MAX_SEEK_LEAD_S, state.lead + target - video.currentTime));
    }
    state.correction = null;
  }
  if (!video.seeking && Math.abs(video.currentTime - target) > PLAYING_DRIFT_S) seek_ahead_of_clock(video, timing, state, now);
}

/**
 * Sends a playing (or starting) element where its clip will be once the
 * seek is done, by the lead learnt so far; the lag it leaves teaches the next.
 */
export function seek_ahead_of_clock(video: HTMLVideoElement, timing: ClipTiming, state: DriftState, now: number): void {
  video.currentTime = video_target_time(video, { ...timing, clipTime: timing.clipTime + state.lead });
  state.correction = { askedAt: now, clipTime: timing.clipTime, landed: null };
}
