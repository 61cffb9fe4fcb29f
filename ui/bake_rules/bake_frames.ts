// How many frames a bake has and how large they are.
import { quad_bounds } from "../project/geometry";
import type { DisplayInfo, Output, Sequence } from "../project/model";

// A duration times a rate that lands a hair above a whole frame (2.0000000001 s
// at 30 fps) is that whole frame, not one more.
const FRAME_GRID_EPSILON = 1e-6;

export function bake_frame_count(duration: number, fps: number): number {
  const exact = duration * fps;
  const nearest = Math.round(exact);
  const frames = Math.abs(exact - nearest) < FRAME_GRID_EPSILON ? nearest : Math.ceil(exact);
  return Math.max(1, frames);
}

// The encoder writes 4:2:0 video, which needs even sides: an odd side is
// taken one pixel down rather than failing the bake in ffmpeg.
function even(size: number): number {
  return Math.max(2, size - (size % 2));
}

export interface BakeFrameSize {
  width: number;
  height: number;
}

// The display the output is assigned to, else the sequence's height at the
// output's aspect ratio.
export function bake_frame_size(output: Output, displays: readonly DisplayInfo[], sequence: Sequence): BakeFrameSize {
  const display = output.displayId === undefined ? undefined : displays.find((candidate) => candidate.id === output.displayId);
  if (display && display.width > 0 && display.height > 0) return { width: even(display.width), height: even(display.height) };
  let aspect = sequence.width / Math.max(1, sequence.height);
  const bounds = quad_bounds(output.transform);
  if (output.aspectRatio > 0) aspect = output.aspectRatio;
  else if (bounds.width > 0 && bounds.height > 0) aspect = bounds.width / bounds.height;
  const height = Math.max(1, Math.round(sequence.height));
  return { width: even(Math.max(1, Math.round(height * aspect))), height: even(height) };
}
