// A bake slot: one frame of an output's bake for a hidden output view to
// draw, what the view is handed with it, and the key its drawn frame goes by.
import type { Project, Sequence } from "../project/model";
import type { BakeToken } from "../project/native_timeline";
import type { BakeFrameSize } from "./bake_frames";

/** One frame for a hidden output view to draw; its view calls `deliver_bake_frame`. */
export interface BakeSlot {
  slotId: string;
  directory: string;
  path: string;
  outputId: string;
  project: Project;
  sequence: Sequence;
  size: BakeFrameSize;
  fps: number;
  frameCount: number;
  frameIndex: number;
  startTime: number;
  bakeFrameToken: BakeToken;
  renderStartedAt: number;
  videoSourceScope: string;
}

export interface BakeViewProps {
  slot: BakeSlot;
  /** The sequence time the view shows: the slot's start plus its frame's offset. */
  currentTime: number;
  /** Called once per frame key with the drawn canvas, or with none when the frame barrier gave up. */
  onFrameRendered(canvas: HTMLCanvasElement | null, key: string): void;
}

/** The barrier key of a slot's frame: scope, frame index and target time. */
export function bake_frame_key(scope: string, token: BakeToken): string {
  return `${scope}:${token.frameIndex}:${token.targetTime}`;
}
