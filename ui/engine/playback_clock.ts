// The playhead clock every view reads: an anchor (a page time and the
// playhead at that moment) plus the rate. A clock is replaced as a whole,
// never changed in place, so a reader sees either the old or the new anchor.

export interface PlaybackClock {
  /** Milliseconds on the page's high-resolution clock. */
  readonly anchorPerformanceTime: number;
  /** Seconds at the anchor. */
  readonly currentTime: number;
  readonly isLooping: boolean;
  readonly isPlaying: boolean;
  readonly playbackRate: number;
  readonly loopStart: number;
}

/** Something that holds the current clock, read anew on every frame. */
export interface PlaybackClockHolder {
  readonly current: PlaybackClock;
}

export function now_ms(): number {
  return performance.now();
}

/**
 * Milliseconds on a clock every page of the program reads alike (each
 * page's own high-resolution clock starts with that page), so a time read
 * on one page means the same moment on another.
 */
export function shared_clock_ms(): number {
  return performance.timeOrigin + performance.now();
}

/** A shared-clock reading as a time on this page's own clock. */
export function page_time_of_shared(ms: number): number {
  return ms - performance.timeOrigin;
}

export function create_playback_clock(
  time: number,
  playing: boolean,
  anchor: number = now_ms(),
  rate = 1,
  looping = false,
  loopStart = 0,
): PlaybackClock {
  return {
    anchorPerformanceTime: anchor,
    currentTime: time,
    isLooping: looping,
    isPlaying: playing,
    playbackRate: rate,
    loopStart,
  };
}

/** A time in [0, duration]; a non-finite time is 0, a non-finite duration only bounds below. */
export function clamp_time(time: number, duration: number): number {
  if (!Number.isFinite(time)) return 0;
  const low = Math.max(0, time);
  return Number.isFinite(duration) ? Math.min(low, Math.max(0, duration)) : low;
}

// A modulo that is never negative.
function wrap(value: number, length: number): number {
  return ((value % length) + length) % length;
}

export function read_playback_clock(clock: PlaybackClock, duration: number, now: number = now_ms()): number {
  if (!clock.isPlaying) return clamp_time(clock.currentTime, duration);
  const rate = clock.playbackRate ?? 1;
  const t = clock.currentTime + (Math.max(0, now - clock.anchorPerformanceTime) / 1000) * rate;
  if (clock.isLooping && Number.isFinite(duration) && duration > 0) {
    const start = Math.min(Math.max(0, clock.loopStart ?? 0), duration);
    const length = duration - start;
    return length <= 0 ? start : start + wrap(t - start, length);
  }
  return clamp_time(t, duration);
}

/** The frame interval of a view that shows a sequence at fps (30 when unknown, at most 60). */
export function displayed_time_interval_ms(fps: number | undefined): number {
  const rate = typeof fps === "number" && Number.isFinite(fps) && fps > 0 ? Math.min(60, Math.max(1, fps)) : 30;
  return 1000 / rate;
}

// Picture elements never make sound: the editor's audio mixer is the only
// source of it.
export const AUDIO_ROUTE = "editor-audio-mixer";

export function mute_video_element(element: HTMLMediaElement): void {
  element.muted = true;
  element.volume = 0;
}
