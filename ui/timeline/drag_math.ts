// The values a timeline drag produces from the values at the press and the
// pointer's travel in seconds. `snap` is the identity when snapping is off.
import type { Clip } from "../project/model";
import { clamp, round2 } from "../project/numbers";
import { MIN_DURATION } from "../project/sequence_ranges";

export type Snap = (time: number) => number;
export const no_snap: Snap = (time) => time;

export interface ClipSpan {
  start: number;
  duration: number;
  sourceIn: number;
}

/** The start edge never reveals time before the source's beginning (images excepted). */
export function trim_start(at: ClipSpan, type: Clip["type"], travel: number, snap: Snap): ClipSpan {
  const end = at.start + at.duration;
  const lower = type === "image" ? 0 : Math.max(0, at.start - at.sourceIn);
  const upper = end - MIN_DURATION;
  const start = round2(clamp(snap(clamp(at.start + travel, lower, upper)), lower, upper));
  return {
    start,
    duration: round2(end - start),
    sourceIn: type === "image" ? at.sourceIn : round2(at.sourceIn + (start - at.start)),
  };
}

/** The source's length caps the end in the store, not here. */
export function trim_end(at: ClipSpan, travel: number, snap: Snap): ClipSpan {
  const end = snap(at.start + at.duration + travel);
  return { start: at.start, duration: round2(Math.max(at.start + MIN_DURATION, end) - at.start), sourceIn: at.sourceIn };
}

export function fade_in_after(fadeInAtPress: number, duration: number, travel: number): number {
  return round2(clamp(fadeInAtPress + travel, 0, duration / 2));
}

export function fade_out_after(fadeOutAtPress: number, duration: number, travel: number): number {
  return round2(clamp(fadeOutAtPress - travel, 0, duration / 2));
}

export type MarkerKind = "in" | "out";

export interface MarkerRange {
  inPoint?: number;
  outPoint?: number;
  extent: number;
}

/** In stays 0.1 s before the out point (else the extent); out 0.1 s after the in point. */
export function marker_time(kind: MarkerKind, atPress: number, travel: number, range: MarkerRange, snap: Snap): number {
  const [lower, upper] =
    kind === "in"
      ? [0, (range.outPoint ?? range.extent) - MIN_DURATION]
      : [(range.inPoint ?? 0) + MIN_DURATION, range.extent];
  const hi = Math.max(lower, upper);
  return round2(clamp(snap(clamp(atPress + travel, lower, hi)), lower, hi));
}

export function scrub_time(time: number, extent: number, snap: Snap): number {
  return clamp(snap(time), 0, extent);
}
