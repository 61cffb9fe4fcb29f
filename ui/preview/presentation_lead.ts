// How far ahead of the show's clock an output page draws. What the page
// draws reaches the screen some page frames later (WebKit composites the
// canvas, then the window), about three of them as measured on the screen,
// so at a few frames a second the picture ran that much behind although
// every element kept to the clock. The page draws the time its picture
// will be seen at instead: three of its own frame intervals ahead.
import type { PlaybackClock } from "../engine/playback_clock";

/** Page frames between a draw and its picture on the screen. */
export const FRAMES_TO_SCREEN = 3;
/** The lead never exceeds this, however slowly the page draws. */
export const MAX_LEAD_S = 1;
/** A new lead is taken only when it differs by more than this part of the old one. */
const LEAD_CHANGE = 0.2;

/** The lead for the page's drawn frames a second (none before they are known), kept while close to the last. */
export function presentation_lead_s(fps: number | null, last: number): number {
  const wanted = fps !== null && Number.isFinite(fps) && fps > 0 ? Math.min(MAX_LEAD_S, FRAMES_TO_SCREEN / fps) : 0;
  return Math.abs(wanted - last) > LEAD_CHANGE * Math.max(last, 1e-9) ? wanted : last;
}

/** The clock a playing page draws by: the show's, that much ahead (in show time, at its rate). */
export function lead_clock(clock: PlaybackClock, leadS: number): PlaybackClock {
  if (!clock.isPlaying || !(leadS > 0)) return clock;
  return { ...clock, currentTime: clock.currentTime + leadS * (clock.playbackRate > 0 ? clock.playbackRate : 1) };
}
