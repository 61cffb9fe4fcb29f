// Keeping a clip's video element at the clip's time. Exact syncs pause and
// seek to the frame; loose ones leave small differences alone. While
// playing, small drift is taken up by the element's rate and only a large
// one is seeked, aiming where the clock will be when that seek is done.

export const EXACT_SYNC_S = 0.001;
export const LOOSE_SYNC_S = 0.04;
/** While playing, a video further than this from its clip is seeked. */
export const PLAYING_DRIFT_S = 0.3;
/** Drift beyond this (a frame at 30 fps) is taken up by the rate... */
export const RATE_START_S = 1 / 30;
/** ...until it is below this. */
export const RATE_SETTLE_S = 0.008;
/**
 * How much faster or slower than the show an element plays while taking up
 * drift: enough to take it up in about `CATCH_UP_S`, within these bounds
 * (the picture is muted, so a quarter faster only shows frames sooner). A
 * nudge is kept while it is of the right size, since a rate change costs
 * some decoders a flush.
 */
export const RATE_NUDGE = 0.05;
export const RATE_NUDGE_MAX = 0.25;
export const CATCH_UP_S = 0.5;
/** Seek times kept per element, the latest last. */
const SEEK_SAMPLES = 5;
/** The lead of an element's first seek, before any of its seeks was seen. */
export const FIRST_SEEK_MS = 250;
/** A seek still not done after this long is judged by the time it took so far. */
export const SEEK_GIVE_UP_MS = 15000;
/** A clip time this far from where a seek's clock should be means the playhead was moved. */
const CLOCK_JUMP_S = 0.25;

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

interface PlayingSeek {
  /** When it was asked, the clip time then and how far ahead of it the element was sent. */
  askedAt: number;
  clipTime: number;
  lead: number;
  /** The element's time when its seek was first seen ended, null before. */
  landed: number | null;
}

/** One element's playing state: the seek times it showed and the seek under way. */
export interface DriftState {
  /**
   * Milliseconds of the show's clock from asking a seek to the element
   * playing on, the latest last: judged by where it stands against the
   * clock once it plays on, so a page that looks seldom does not count its
   * own slowness in.
   */
  seekMs: number[];
  seek: PlayingSeek | null;
}

export const new_drift_state = (): DriftState => ({ seekMs: [], seek: null });

/** After a pause the machine may be another: nothing learnt before it is used after it. */
export function forget_drift(state: DriftState): void {
  state.seekMs = [];
  state.seek = null;
}

/** How long the next seek of this element will take: the median of the last ones (a first guess before any). */
export function expected_seek_ms(state: DriftState): number {
  const sorted = [...state.seekMs].sort((a, b) => a - b);
  if (sorted.length === 0) return FIRST_SEEK_MS;
  const middle = sorted.length >> 1;
  return sorted.length % 2 === 1 ? sorted[middle]! : (sorted[middle - 1]! + sorted[middle]!) / 2;
}

const show_rate = (base: number) => (Number.isFinite(base) && base > 0 ? base : 1);

/**
 * The element's rate for a drift (element time minus clip time), given its
 * rate now: slower ahead, faster behind, by a nudge that takes the drift up
 * in about `CATCH_UP_S`. A nudge the right way is kept while it is between
 * half and twice the wanted one; a drift between the settle and start
 * bounds keeps a nudge the right way (no larger than twice the wanted) and
 * else plays at the show's rate.
 */
export function drift_rate(drift: number, base: number, current: number = show_rate(base)): number {
  const rate = show_rate(base);
  const size = Math.abs(drift);
  if (!(size > RATE_SETTLE_S)) return rate;
  const way = -Math.sign(drift);
  const wanted = Math.min(RATE_NUDGE_MAX, Math.max(RATE_NUDGE, size / CATCH_UP_S));
  const nudged = rate * (1 + way * wanted);
  // The nudge in effect now, counted positive when it takes the drift up.
  const now = Number.isFinite(current) ? ((current - rate) / rate) * way : 0;
  const kept = now > 1e-9 && now <= 2 * wanted + 1e-9;
  if (size > RATE_START_S) return kept && now >= wanted / 2 - 1e-9 ? current : nudged;
  return kept ? current : rate;
}

function set_rate(video: HTMLVideoElement, rate: number): void {
  if (Math.abs(video.playbackRate - rate) > 1e-9) video.playbackRate = rate;
}

/**
 * Keeps a playing element on its clip's time: a seek under way is waited
 * for (and its time learnt once the element plays on), small drift changes
 * the rate, a large one seeks ahead of the clock.
 */
export function correct_playing_drift(video: HTMLVideoElement, timing: ClipTiming, state: DriftState, now: number, base = 1): void {
  if (video.readyState < HTMLMediaElement.HAVE_METADATA) return;
  const target = video_target_time(video, timing);
  const seek = state.seek;
  let moved = false;
  if (seek) {
    const expected = seek.clipTime + ((now - seek.askedAt) / 1000) * show_rate(base);
    if (Math.abs(timing.clipTime - expected) > CLOCK_JUMP_S) {
      // The playhead moved meanwhile: this seek says nothing about the
      // element, and a new one replaces it at once rather than after it.
      state.seek = null;
      moved = true;
    } else {
      const waited = now - seek.askedAt;
      const done = !video.seeking && seek.landed !== null && video.currentTime > seek.landed + EXACT_SYNC_S;
      if (!done && waited < SEEK_GIVE_UP_MS) {
        if (!video.seeking) seek.landed ??= video.currentTime;
        return;
      }
      // Played on: the lead it went with, less how far ahead it still is, is
      // what the seek took; given up: the time waited.
      const took = done ? Math.max(0, ((seek.lead - (video.currentTime - target)) / show_rate(base)) * 1000) : waited;
      state.seekMs = [...state.seekMs, took].slice(-SEEK_SAMPLES);
      state.seek = null;
    }
  }
  if (video.seeking && !moved) return;
  const drift = video.currentTime - target;
  if (Math.abs(drift) > PLAYING_DRIFT_S) {
    seek_ahead_of_clock(video, timing, state, now, base);
    return;
  }
  set_rate(video, drift_rate(drift, base, video.playbackRate));
}

/**
 * Sends a playing (or starting) element where its clip will be once the
 * seek is done, by the seek times this element showed so far (a first
 * guess before it showed any: aiming at the clock itself leaves it a whole
 * seek behind, to be sought again).
 */
export function seek_ahead_of_clock(video: HTMLVideoElement, timing: ClipTiming, state: DriftState, now: number, base = 1): void {
  const lead = (expected_seek_ms(state) / 1000) * show_rate(base);
  set_rate(video, show_rate(base));
  video.currentTime = video_target_time(video, { ...timing, clipTime: timing.clipTime + lead });
  state.seek = { askedAt: now, clipTime: timing.clipTime, lead, landed: null };
}

/** Starts a paused element while playing: in place when it already waits at its frame (a clip made ready before its start), else by a seek ahead. */
export function start_at_clock(video: HTMLVideoElement, timing: ClipTiming, state: DriftState, now: number, base = 1): void {
  const target = video_target_time(video, timing);
  if (!video.seeking && Math.abs(video.currentTime - target) <= LOOSE_SYNC_S) set_rate(video, show_rate(base));
  else seek_ahead_of_clock(video, timing, state, now, base);
}
