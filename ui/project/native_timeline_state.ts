// The native timeline state's records: what the project becomes for the
// engine, apart from the conversion so the wire form can use them too.
import type { AlphaMode, EdgeBlend, Quad } from "./model";

export interface NativeParticle {
  sourceWidth: number; sourceHeight: number; seed: number; emitterType: string; emitterX: number; emitterY: number;
  emitterWidth: number; emitterHeight: number; emitterRate: number; lifetime: number; size: number; speed: number;
  spread: number; gravity: number; drag: number; alphaPower: number; sizeEndScale: number; forceType: string;
  forceStrength: number; colorStart: string; colorEnd: string; renderMode: string; blendMode: string;
}

export interface NativeClip {
  id: string;
  sequenceId: string;
  path: string;
  start: number;
  duration: number;
  sourceIn: number;
  opacity: number;
  isVideo: boolean;
  width: number;
  height: number;
  fps: number;
  alphaMode: AlphaMode;
  staticFrameBase64?: string;
  particle?: NativeParticle;
  transform: Quad;
}

export interface NativeSequence {
  id: string;
  width: number;
  height: number;
  renderWidth: number;
  renderHeight: number;
}

export interface NativeSurface {
  id: string;
  sourceSequenceId: string | null;
  sourceUv: Quad;
  outputTransform: Quad;
  blend: EdgeBlend;
  enabled: boolean;
  timelineOffset: number;
}

export interface NativeOutput {
  id: string;
  displayId: string | null;
  aspectRatio: number;
  transform: Quad;
  blend: EdgeBlend;
  enabled: boolean;
}

export interface NativeTimelineState {
  syncRevision: number;
  currentTime: number;
  isPlaying: boolean;
  playbackRate: number;
  clips: NativeClip[];
  sequences: NativeSequence[];
  fallbackSequenceId: string;
  sequenceWidth: number;
  sequenceHeight: number;
  renderWidth: number;
  renderHeight: number;
  renderScale: number;
  surfaces: NativeSurface[];
  outputs: NativeOutput[];
  bakeMode: boolean;
  bakeFrameIndex?: number;
  bakeTargetTime?: number;
}
