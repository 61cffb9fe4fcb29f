// Keeping one audio element at its clip's time: set to that time when it
// starts, after a pause and when the playhead jumps, and while it plays only
// when it has drifted and a seek can mend it, so that the playhead's 30
// updates a second cause no seeks.
import type { ActiveAudioClip } from "./active_audio_clips";
import { SEEK_THRESHOLD_S } from "./media_waits";
import { now_ms } from "./playback_clock";

/** A resting element further than this from its clip time is set to it. */
export const AUDIO_SYNC_THRESHOLD_S = 0.08;
/** A forward playhead move larger than this between two updates is a seek. */
export const AUDIO_FORWARD_JUMP_S = 0.25;
/** The most a start leads the clip time by: one frame of the playhead's 30 a second. */
export const AUDIO_MAX_LEAD_S = 1 / 30;
/** How long an element runs after a seek before its start-up delay is read; no drift is mended before. */
export const AUDIO_LEAD_MEASURE_MS = 250;
/** Read after a seek, more than this behind (or ahead) is no start-up delay but a stall. */
export const AUDIO_STALL_S = 1;

export function audio_is_running(element: HTMLMediaElement): boolean {
  return !element.paused && !element.ended;
}

/**
 * `leadS` (wall seconds) is added to the clip time at the element's rate. An
 * element already at its target is not set again: a seek to where it is
 * would only delay its start.
 */
export function sync_audio_time(element: HTMLMediaElement, entry: ActiveAudioClip, playing: boolean, force: boolean, leadS = 0): void {
  if (!force && playing && audio_is_running(element)) return;
  const limit = Number.isFinite(element.duration) ? element.duration : entry.clip.duration + entry.clip.sourceIn;
  const target = Math.max(0, Math.min(entry.clipTime + leadS * element.playbackRate, limit));
  if (!Number.isFinite(target)) return;
  const off = Math.abs(target - element.currentTime);
  if (off > SEEK_THRESHOLD_S && (force || off > AUDIO_SYNC_THRESHOLD_S)) element.currentTime = target;
}

/** Whether a playhead move between two updates is a jump (a loop, a seek) rather than playback. */
export function is_playhead_jump(previousClipTime: number, clipTime: number): boolean {
  return clipTime < previousClipTime - AUDIO_SYNC_THRESHOLD_S || clipTime > previousClipTime + AUDIO_FORWARD_JUMP_S;
}

/** A running element further behind than a seek can mend plays this much faster until it has caught up. */
export const AUDIO_CATCH_UP_RATE = 1.05;
/** Caught up: no more than this behind. */
export const AUDIO_CAUGHT_UP_S = 0.02;

/**
 * Keeps a playing element near its clip time without seeking it for nothing.
 * An element starts a little after it is told to and stays about that far
 * behind: read once after each start or seek, that delay becomes the head
 * start of the next seek, never more than one frame. A running element that
 * is off by more than the threshold is set again only when that can bring it
 * within the threshold (it stalled, or the head start has just grown); one
 * that a seek cannot mend, since each seek would leave it as far behind, plays
 * a little faster until it has caught up, so it is never put ahead.
 */
export class AudioDriftCheck {
  private lead = 0;
  private leadAtSeek = 0;
  private measureAfter = Number.NEGATIVE_INFINITY;
  // How far behind the element settled after its last seek; null until read.
  private settled: number | null = 0;
  private catchingUp = false;

  constructor(private readonly now: () => number = now_ms) {}

  /** Wall seconds to add to the clip time when seeking a running element. */
  get seconds(): number {
    return this.lead;
  }

  /** The element was just set to its clip time (and back to its rate): read it once it has run a while. */
  noteSeek(): void {
    this.measureAfter = this.now() + AUDIO_LEAD_MEASURE_MS;
    this.settled = null;
    this.leadAtSeek = this.lead;
    this.catchingUp = false;
  }

  /**
   * With each playhead update while the element plays at `rate`: whether to
   * set it again. Starts and ends a catch-up on the element itself.
   */
  check(element: HTMLMediaElement, entry: ActiveAudioClip, rate: number): boolean {
    if (element.seeking) return false;
    const speed = rate > 0 ? rate : 1;
    const behind = entry.clipTime - element.currentTime;
    if (this.settled === null) {
      if (this.now() < this.measureAfter) return false;
      const delay = Math.abs(behind) <= AUDIO_STALL_S;
      this.settled = delay ? behind : 0;
      if (delay) this.lead = Math.min(AUDIO_MAX_LEAD_S, Math.max(0, this.lead + behind / speed));
    }
    if (this.catchingUp) {
      if (behind > AUDIO_CAUGHT_UP_S) {
        // Also after a change of the editor's rate.
        element.playbackRate = rate * AUDIO_CATCH_UP_RATE;
        return false;
      }
      this.catchingUp = false;
      this.settled = behind;
      element.playbackRate = rate;
      return false;
    }
    if (Math.abs(behind) <= AUDIO_SYNC_THRESHOLD_S) return false;
    const afterSeek = this.settled - (this.lead - this.leadAtSeek) * speed;
    if (Math.abs(afterSeek) <= AUDIO_SYNC_THRESHOLD_S || behind < 0) return true;
    this.catchingUp = true;
    element.playbackRate = rate * AUDIO_CATCH_UP_RATE;
    return false;
  }
}

let refusalLogged = false;

// Browsers refuse to play before a user gesture: the refusal is noted once
// and the element waits for the next start.
export function play_audio_element(element: HTMLMediaElement): void {
  let started: Promise<void> | undefined;
  try {
    started = element.play();
  } catch (error) {
    note_refusal(element, error);
    return;
  }
  started?.catch((error: unknown) => note_refusal(element, error));
}

function note_refusal(element: HTMLMediaElement, error: unknown): void {
  if (!refusalLogged) {
    refusalLogged = true;
    console.warn("Editor audio could not start:", error);
  }
  element.pause();
}
