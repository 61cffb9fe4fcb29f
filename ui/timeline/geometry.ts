// Where times lie on the timeline, the ruler's ticks and the zoom range.
import { INITIAL_PIXELS_PER_SECOND, LABEL_COLUMN_PX } from "../media/drop_targets";
import { round2 } from "../project/numbers";

// Kept beside the drop targets, which read the timeline by them.
export { INITIAL_PIXELS_PER_SECOND, LABEL_COLUMN_PX };

export const SNAP_DISTANCE_PX = 8;
export const MIN_CLIP_PX = 2;
export const MIN_CONTENT_PX = 760;
export const DEFAULT_DROP_DURATION = 6;
export const RULER_WINDOW_SECONDS = 30;
export const MIN_PIXELS_PER_SECOND = 6;
export const MAX_PIXELS_PER_SECOND = 48;
export const PIXELS_PER_SECOND_STEP = 2;

/** Width of the clip area: at least 760 px, else the extent at this zoom. */
export function lane_content_width(extent: number, pixelsPerSecond: number): number {
  return Math.max(MIN_CONTENT_PX, extent * pixelsPerSecond);
}

export function clip_box(start: number, duration: number, pixelsPerSecond: number): { left: number; width: number } {
  return { left: start * pixelsPerSecond, width: Math.max(duration * pixelsPerSecond, MIN_CLIP_PX) };
}

export function clamp_zoom(pixelsPerSecond: number): number {
  if (!Number.isFinite(pixelsPerSecond)) return INITIAL_PIXELS_PER_SECOND;
  const stepped = Math.round(pixelsPerSecond / PIXELS_PER_SECOND_STEP) * PIXELS_PER_SECOND_STEP;
  return Math.min(MAX_PIXELS_PER_SECOND, Math.max(MIN_PIXELS_PER_SECOND, stepped));
}

export function ruler_steps(pixelsPerSecond: number): { major: number; minor: number } {
  const major = pixelsPerSecond >= 32 ? 1 : pixelsPerSecond >= 16 ? 5 : 10;
  return { major, minor: major === 1 ? 0.5 : major / 5 };
}

export interface RulerTick {
  time: number;
  major: boolean;
}

/**
 * Ticks of the window around what is visible: one viewport of margin on
 * each side, widened to whole multiples of 30 s so that small scrolls keep
 * the same tick list.
 */
export function ruler_ticks(pixelsPerSecond: number, viewportWidth: number, scrollLeft: number): RulerTick[] {
  const visible = Math.max(0, (viewportWidth - LABEL_COLUMN_PX) / pixelsPerSecond);
  const scrolled = Math.max(0, scrollLeft / pixelsPerSecond);
  const from = Math.max(0, Math.floor((scrolled - visible) / RULER_WINDOW_SECONDS) * RULER_WINDOW_SECONDS);
  const to = Math.ceil((scrolled + 2 * visible) / RULER_WINDOW_SECONDS) * RULER_WINDOW_SECONDS;
  const { major, minor } = ruler_steps(pixelsPerSecond);
  const ticks: RulerTick[] = [];
  for (let time = round2(Math.ceil(from / minor - 1e-9) * minor); time <= to; time = round2(time + minor)) {
    const ratio = time / major;
    ticks.push({ time, major: Math.abs(ratio - Math.round(ratio)) < 0.001 });
  }
  return ticks;
}

/** Integers as they are, other times with one decimal, followed by "s". */
export function seconds_label(time: number): string {
  return `${Number.isInteger(time) ? time : time.toFixed(1)}s`;
}
