// The records of one project. Plain immutable values: edits build new records
// and an edit that changes nothing returns the very same record.
import type { Quad } from "./geometry";

export type { Point, Quad, Rect } from "./geometry";

export type MediaType = "video" | "audio" | "image" | "sequence";
export type AlphaMode = "none" | "straight" | "premultiplied" | "unknown";
export type RuntimePlaybackMode = "native-optimized" | "webview-original" | "webview-proxy";
export type NativeOptimizedKind = "none" | "hap" | "hap-q" | "hap-r" | "hap-alpha" | "hap-q-alpha";
export type NativeOptimizedStatus = "none" | "pending" | "available" | "failed";
export type ProxyStatus = "none" | "pending" | "ready" | "failed";

export interface FileMediaItem {
  id: string;
  type: "video" | "audio" | "image";
  name: string;
  path: string;
  folder?: string;
  duration?: number;
  width?: number;
  height?: number;
  fps?: number;
  hasVideo: boolean;
  hasAudio: boolean;
  hasAlpha?: boolean;
  alphaMode?: AlphaMode;
  alphaWarning?: string;
  runtimePlaybackMode?: RuntimePlaybackMode;
  nativeOptimizedKind: NativeOptimizedKind;
  isProRes4444?: boolean;
  bitDepth?: number;
  // Runtime only: never written to a project file.
  objectUrl?: string;
  missing: boolean;
  nativeOptimizedPath?: string;
  nativeOptimizedStatus: NativeOptimizedStatus;
  proxy720Path?: string;
  proxy360Path?: string;
  proxy240Path?: string;
  proxy720ObjectUrl?: string;
  proxy360ObjectUrl?: string;
  proxy240ObjectUrl?: string;
  alphaProxy720Path?: string;
  alphaProxy360Path?: string;
  alphaProxy240Path?: string;
  alphaProxy720ObjectUrl?: string;
  alphaProxy360ObjectUrl?: string;
  alphaProxy240ObjectUrl?: string;
  editorProxy240Path?: string;
  editorProxy240ObjectUrl?: string;
  editorAlphaProxy240Path?: string;
  editorAlphaProxy240ObjectUrl?: string;
  proxyStatus: ProxyStatus;
  alphaProxyStatus: ProxyStatus;
  editorProxyStatus: ProxyStatus;
  editorAlphaProxyStatus: ProxyStatus;
}

export interface SequenceMediaItem {
  id: string;
  type: "sequence";
  name: string;
  path: "";
  sequenceId: string;
  sourceIn: number;
  duration: number;
  width: number;
  height: number;
  fps: number;
  hasVideo: true;
  hasAudio: true;
}

export type MediaItem = FileMediaItem | SequenceMediaItem;

/** The runtime fields that proxy and HAP jobs fill in, which no undo entry records. */
export const MEDIA_RUNTIME_JOB_FIELDS = [
  "runtimePlaybackMode",
  "nativeOptimizedKind",
  "nativeOptimizedPath",
  "nativeOptimizedStatus",
  "proxy720Path",
  "proxy360Path",
  "proxy240Path",
  "proxy720ObjectUrl",
  "proxy360ObjectUrl",
  "proxy240ObjectUrl",
  "alphaProxy720Path",
  "alphaProxy360Path",
  "alphaProxy240Path",
  "alphaProxy720ObjectUrl",
  "alphaProxy360ObjectUrl",
  "alphaProxy240ObjectUrl",
  "editorProxy240Path",
  "editorProxy240ObjectUrl",
  "editorAlphaProxy240Path",
  "editorAlphaProxy240ObjectUrl",
  "proxyStatus",
  "alphaProxyStatus",
  "editorProxyStatus",
  "editorAlphaProxyStatus",
] as const satisfies readonly (keyof FileMediaItem)[];

interface ClipBase {
  id: string;
  name: string;
  start: number;
  duration: number;
  sourceIn: number;
  selected: boolean;
  transform: Quad;
  /** Absent counts as 1 (`clip_opacity`). */
  opacity?: number;
  linkId?: string;
}

export interface VideoClip extends ClipBase {
  type: "video";
  mediaItemId: string;
  volume: number;
  muted: boolean;
  fadeIn?: number;
  fadeOut?: number;
}

export interface ImageClip extends ClipBase {
  type: "image";
  mediaItemId: string;
  fadeIn?: number;
  fadeOut?: number;
}

export interface SequenceClip extends ClipBase {
  type: "sequence";
  sequenceId: string;
  includeAudio: boolean;
  fadeIn?: number;
  fadeOut?: number;
}

export type TextAlign = "left" | "center" | "right";

export interface TextClip extends ClipBase {
  type: "text";
  text: string;
  fontFamily: string;
  fontSize: number;
  fontWeight: number;
  color: string;
  textAlign: TextAlign;
  fadeIn?: number;
  fadeOut?: number;
}

export type ParticlePreset = "spark" | "dust" | "embers" | "stars";
export type ParticleBlendMode = "normal" | "add" | "screen";
export type ParticleRenderMode = "points" | "softSprites" | "streaks";
export type ParticleEmitterType = "point" | "rect";
export type ParticleForceType = "none" | "radial" | "vortex" | "turbulence";

export interface ParticleEmitter {
  type: ParticleEmitterType;
  x: number;
  y: number;
  width: number;
  height: number;
  rate: number;
}

export interface ParticleSettings {
  lifetime: number;
  size: number;
  speed: number;
  spread: number;
  gravity: number;
  drag: number;
  alphaPower?: number;
  sizeEndScale?: number;
}

export interface ParticleForce {
  type: ParticleForceType;
  strength: number;
}

export interface ParticleClip extends ClipBase {
  type: "particle";
  preset: ParticlePreset;
  blendMode: ParticleBlendMode;
  renderMode: ParticleRenderMode;
  seed: number;
  emitter: ParticleEmitter;
  particle: ParticleSettings;
  force?: ParticleForce;
  color: { start: string; end: string };
  fadeIn?: number;
  fadeOut?: number;
}

export type VisualClip = VideoClip | ImageClip | SequenceClip | TextClip | ParticleClip;

export interface AudioClip {
  id: string;
  type: "audio";
  name: string;
  start: number;
  duration: number;
  sourceIn: number;
  selected: boolean;
  mediaItemId: string;
  volume: number;
  muted: boolean;
  linkId?: string;
}

export type Clip = VisualClip | AudioClip;

export interface VideoLayer {
  id: string;
  name: string;
  enabled: boolean;
  locked: boolean;
  transform: Quad;
  clips: VisualClip[];
  audioClips: AudioClip[];
}

export interface AudioLayer {
  id: string;
  name: string;
  enabled: boolean;
  locked: boolean;
  clips: AudioClip[];
}

export interface Sequence {
  id: string;
  name: string;
  duration: number;
  fps: number;
  width: number;
  height: number;
  transform: Quad;
  videoLayers: VideoLayer[];
  audioLayers: AudioLayer[];
  inPoint?: number;
  outPoint?: number;
}

export interface BlendEdge {
  bottomLength: number;
  enabled: boolean;
  gamma: number;
  position: number;
  topLength: number;
}

export interface EdgeBlend {
  enabled: boolean;
  left: BlendEdge;
  right: BlendEdge;
  top: BlendEdge;
  bottom: BlendEdge;
  gamma: number;
}

export interface Surface {
  id: string;
  name: string;
  enabled: boolean;
  sourceSequenceId?: string;
  sourceUv: Quad;
  outputTransform: Quad;
  blend: EdgeBlend;
  timelineOffset?: number;
}

export type RenderQuality = "full" | "720p" | "360p" | "240p";
export type OutputBakeStatus = "none" | "pending" | "ready" | "failed" | "cancelled";
export type OutputBakePhase = "queued" | "rendering" | "encoding" | "ready" | "failed" | "cancelled";

export interface OutputBake {
  enabled: boolean;
  status: OutputBakeStatus;
  phase?: OutputBakePhase;
  progress?: number;
  frameIndex?: number;
  frameCount?: number;
  path?: string;
  duration?: number;
  fps?: number;
  width?: number;
  height?: number;
  sequenceId?: string;
  renderQuality?: RenderQuality;
  renderEngine?: "native" | "webview";
  outputBlendMode?: "baked";
  signature?: string;
  startedAt?: string;
  updatedAt?: string;
  error?: string;
}

export interface Output {
  id: string;
  name: string;
  displayId?: string;
  aspectRatio: number;
  transform: Quad;
  blend: EdgeBlend;
  /** Absent counts as true (`output_enabled`). */
  enabled?: boolean;
  renderQuality?: RenderQuality;
  bake: OutputBake;
}

export interface Project {
  id: string;
  name: string;
  mediaItems: MediaItem[];
  sequences: Sequence[];
  surfaces: Surface[];
  outputs: Output[];
  allSurfaceInPoint?: number;
  allSurfaceOutPoint?: number;
  activeSequenceId?: string;
}

export interface DisplayInfo {
  id: string;
  name: string;
  width: number;
  height: number;
  x: number;
  y: number;
  scaleFactor: number;
  isPrimary: boolean;
}

export function is_video_layer(layer: VideoLayer | AudioLayer): layer is VideoLayer {
  return "transform" in layer;
}

export function is_file_media_item(item: MediaItem): item is FileMediaItem {
  return item.type !== "sequence";
}

export function clip_opacity(clip: { opacity?: number }): number {
  return clip.opacity ?? 1;
}

export function output_enabled(output: Output): boolean {
  return output.enabled !== false;
}
