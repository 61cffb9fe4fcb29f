// Keeping one audio element at its clip's time: set to it when it starts,
// after a pause and when the playhead jumps, and re-seeked while it plays
// only when it has drifted beyond the threshold, so that the playhead's
// 30 updates a second cause no audible seeks.
import type { ActiveAudioClip } from "./active_audio_clips";
import { now_ms } from "./playback_clock";

/** An element further than this from its clip time is re-seeked. */
export const AUDIO_SYNC_THRESHOLD_S = 0.08;
/** A forward playhead move larger than this between two updates is a seek. */
export const AUDIO_FORWARD_JUMP_S = 0.25;
/** After a seek the element is left to settle this long before it is measured again. */
export const AUDIO_SETTLE_MS = 300;
/** The largest head start a seek gives an element for its own start-up delay. */
export const AUDIO_MAX_LEAD_S = 0.5;

export function audio_is_running(element: HTMLMediaElement): boolean {
  return !element.paused && !element.ended;
}

export function sync_audio_time(element: HTMLMediaElement, entry: ActiveAudioClip, playing: boolean, force: boolean): void {
  if (!force && playing && audio_is_running(element)) return;
  const limit = Number.isFinite(element.duration) ? element.duration : entry.clip.duration + entry.clip.sourceIn;
  const target = Math.max(0, Math.min(entry.clipTime, limit));
  if (!Number.isFinite(target)) return;
  if (force || Math.abs(target - element.currentTime) > AUDIO_SYNC_THRESHOLD_S) element.currentTime = target;
}

/** Whether a playhead move between two updates is a jump (a loop, a seek) rather than playback. */
export function is_playhead_jump(previousClipTime: number, clipTime: number): boolean {
  return clipTime < previousClipTime - AUDIO_SYNC_THRESHOLD_S || clipTime > previousClipTime + AUDIO_FORWARD_JUMP_S;
}

/**
 * Re-seeks a playing element that has drifted from its clip time. An element
 * resumes a little after it was told to, so a plain seek would leave it just
 * as far behind: each seek leads the clip time by the delay the element
 * showed after its previous one.
 */
export class AudioDriftCorrector {
  private lead = 0;
  private settleUntil = Number.NEGATIVE_INFINITY;
  private seeked = false;

  constructor(private readonly now: () => number = now_ms) {}

  /** A start or a jump set the element to its clip time: let it settle first. */
  noteSeek(): void {
    this.settleUntil = this.now() + AUDIO_SETTLE_MS;
    this.seeked = true;
  }

  /** Checks a playing element against the clip time it should be at; answers whether it seeked. */
  correct(element: HTMLMediaElement, entry: ActiveAudioClip): boolean {
    if (element.seeking || this.now() < this.settleUntil) return false;
    const behind = entry.clipTime - element.currentTime;
    if (Math.abs(behind) <= AUDIO_SYNC_THRESHOLD_S) {
      this.seeked = false;
      return false;
    }
    // Still off right after a seek (and by less than a jump): that was the
    // element's start-up delay, or too much lead.
    if (this.seeked && Math.abs(behind) <= AUDIO_MAX_LEAD_S) this.lead = Math.min(AUDIO_MAX_LEAD_S, Math.max(0, this.lead + behind));
    const limit = Number.isFinite(element.duration) ? element.duration : entry.clip.duration + entry.clip.sourceIn;
    const target = Math.max(0, Math.min(entry.clipTime + this.lead * element.playbackRate, limit));
    if (!Number.isFinite(target)) return false;
    element.currentTime = target;
    this.noteSeek();
    return true;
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
