// Snapping of times to clip edges within a fixed pixel distance.
import type { Sequence } from "../project/model";
import { round2 } from "../project/numbers";
import { SNAP_DISTANCE_PX } from "./geometry";

/** 0 and both edges of every clip of the sequence, except the one being dragged. */
export function snap_points(sequence: Sequence | null | undefined, excludedClipId?: string): number[] {
  const points = [0];
  if (!sequence) return points;
  const add = (clip: { id: string; start: number; duration: number }) => {
    if (clip.id === excludedClipId) return;
    points.push(clip.start, round2(clip.start + clip.duration));
  };
  for (const layer of sequence.videoLayers) {
    layer.clips.forEach(add);
    layer.audioClips.forEach(add);
  }
  for (const layer of sequence.audioLayers) layer.clips.forEach(add);
  return points;
}

/** The nearest point within 8 px (the later one among equals), else null. */
export function nearest_snap(time: number, points: readonly number[], pixelsPerSecond: number): number | null {
  const reach = SNAP_DISTANCE_PX / pixelsPerSecond;
  let best: number | null = null;
  let bestDistance = Infinity;
  for (const point of points) {
    const distance = Math.abs(time - point);
    if (distance <= reach && distance <= bestDistance) {
      best = point;
      bestDistance = distance;
    }
  }
  return best;
}

export function timeline_snap(time: number, points: readonly number[], pixelsPerSecond: number): number {
  return nearest_snap(time, points, pixelsPerSecond) ?? time;
}

/** A moved clip snaps its start; failing that its end, and the start follows. */
export function snap_moved_start(start: number, duration: number, points: readonly number[], pixelsPerSecond: number): number {
  const snappedStart = nearest_snap(start, points, pixelsPerSecond);
  if (snappedStart !== null) return snappedStart;
  const snappedEnd = nearest_snap(start + duration, points, pixelsPerSecond);
  return snappedEnd === null ? start : round2(snappedEnd - duration);
}
