// Small record builders for tests.
import { rect_to_quad, sequence_base_quad } from "./geometry";
import { create_default_sequence, create_surface, create_video_layer, sequence_media_item } from "./factories";
import type { BlendEdge, EdgeBlend, FileMediaItem, ImageClip, Project, Quad, Sequence, SequenceClip, VideoClip, VideoLayer } from "./model";
import type { NativeClip, NativeOutput, NativeParticle, NativeSequence, NativeSurface, NativeTimelineState } from "./native_timeline_state";
import { normalize_loaded_project } from "./normalize";
import { normalize_sequence_clips } from "./sequence_sync";

export function video_item(id: string, extra: Partial<FileMediaItem> = {}): FileMediaItem {
  return {
    id,
    type: "video",
    name: `${id}.mp4`,
    path: `/media/${id}.mp4`,
    duration: 20,
    width: 1920,
    height: 1080,
    fps: 30,
    hasVideo: true,
    hasAudio: true,
    nativeOptimizedKind: "none",
    objectUrl: `asset://${id}`,
    missing: false,
    nativeOptimizedStatus: "none",
    proxyStatus: "none",
    alphaProxyStatus: "none",
    editorProxyStatus: "none",
    editorAlphaProxyStatus: "none",
    ...extra,
  };
}

export function video_clip(id: string, mediaItemId: string, start: number, duration: number, extra: Partial<VideoClip> = {}): VideoClip {
  return {
    id,
    type: "video",
    name: id,
    start,
    duration,
    sourceIn: 0,
    selected: false,
    transform: rect_to_quad({ x: 0, y: 0, width: 16 / 9, height: 1 }),
    opacity: 1,
    mediaItemId,
    volume: 1,
    muted: false,
    ...extra,
  };
}

export function image_clip(id: string, mediaItemId: string, start: number, duration: number): ImageClip {
  return { ...video_clip(id, mediaItemId, start, duration), type: "image" } as ImageClip;
}

export function sequence_clip(id: string, sequence: Sequence, start: number, duration: number, extra: Partial<SequenceClip> = {}): SequenceClip {
  return {
    id,
    type: "sequence",
    name: sequence.name,
    start,
    duration,
    sourceIn: 0,
    selected: false,
    transform: sequence_base_quad(sequence),
    opacity: 1,
    sequenceId: sequence.id,
    includeAudio: false,
    ...extra,
  };
}

export function sequence_with(id: string, layers: VideoLayer["clips"][], extra: Partial<Sequence> = {}): Sequence {
  const base: Sequence = { ...create_default_sequence(), id, name: id, ...extra };
  const videoLayers = layers.map((clips, index) => ({ ...create_video_layer(base), id: `${id}-layer${index}`, name: `Layer ${index + 1}`, clips }));
  return { ...base, videoLayers };
}

/** A loaded project (as the store holds it) with the given sequences (the first active) and one surface per sequence. */
export function project_with(sequences: Sequence[], mediaItems: FileMediaItem[] = [], surfaces = true): Project {
  let project: Project = { id: "project", name: "Test", mediaItems: [...mediaItems], sequences, surfaces: [], outputs: [] };
  if (sequences[0]) project.activeSequenceId = sequences[0].id;
  project.mediaItems.push(...sequences.map((sequence) => sequence_media_item(sequence, `item-${sequence.id}`)));
  if (surfaces) {
    for (const sequence of sequences) {
      const surface = { ...create_surface(project, undefined, sequence.id), id: `surface-${sequence.id}` };
      project = { ...project, surfaces: [...project.surfaces, surface] };
    }
  }
  return normalize_loaded_project(normalize_sequence_clips(project));
}

/** A state sent in the engine's array form, read back as the record it stands for. */
export function native_timeline_state_of_wire(wire: unknown): NativeTimelineState {
  const w = wire as unknown[];
  const quad = (q: number[][]): Quad => ({
    topLeft: { x: q[0]![0]!, y: q[0]![1]! },
    topRight: { x: q[1]![0]!, y: q[1]![1]! },
    bottomRight: { x: q[2]![0]!, y: q[2]![1]! },
    bottomLeft: { x: q[3]![0]!, y: q[3]![1]! },
  });
  const edge = ([bottomLength, enabled, gamma, position, topLength]: unknown[]) => ({ bottomLength, enabled, gamma, position, topLength }) as BlendEdge;
  const blend = (b: unknown[]): EdgeBlend => ({
    enabled: b[0] as boolean, left: edge(b[1] as unknown[]), right: edge(b[2] as unknown[]), top: edge(b[3] as unknown[]), bottom: edge(b[4] as unknown[]), gamma: b[5] as number,
  });
  const particle_keys = [
    "sourceWidth", "sourceHeight", "seed", "emitterType", "emitterX", "emitterY", "emitterWidth", "emitterHeight", "emitterRate", "lifetime", "size",
    "speed", "spread", "gravity", "drag", "alphaPower", "sizeEndScale", "forceType", "forceStrength", "colorStart", "colorEnd", "renderMode", "blendMode",
  ];
  const clip = (c: unknown[]): NativeClip => {
    const record = {
      id: c[0], sequenceId: c[1], start: c[3], duration: c[4], sourceIn: c[5], opacity: c[6], path: c[2], isVideo: c[7], width: c[8], height: c[9], fps: c[10], alphaMode: c[11],
    } as NativeClip;
    if (c[12] !== null) record.staticFrameBase64 = c[12] as string;
    if (c[13] !== null) record.particle = Object.fromEntries(particle_keys.map((key, i) => [key, (c[13] as unknown[])[i]])) as unknown as NativeParticle;
    record.transform = quad(c[14] as number[][]);
    return record;
  };
  const state: NativeTimelineState = {
    syncRevision: w[0] as number,
    currentTime: w[1] as number,
    isPlaying: w[2] as boolean,
    playbackRate: w[3] as number,
    clips: (w[4] as unknown[][]).map(clip),
    sequences: (w[5] as unknown[][]).map(([id, width, height, renderWidth, renderHeight]) => ({ id, width, height, renderWidth, renderHeight }) as NativeSequence),
    fallbackSequenceId: w[6] as string,
    sequenceWidth: w[7] as number,
    sequenceHeight: w[8] as number,
    renderWidth: w[9] as number,
    renderHeight: w[10] as number,
    renderScale: w[11] as number,
    surfaces: (w[12] as unknown[][]).map((s) => ({
      id: s[0], sourceSequenceId: s[1], sourceUv: quad(s[2] as number[][]), outputTransform: quad(s[3] as number[][]), blend: blend(s[4] as unknown[]), enabled: s[5], timelineOffset: s[6],
    }) as NativeSurface),
    outputs: (w[13] as unknown[][]).map((o) => ({
      id: o[0], displayId: o[1], aspectRatio: o[2], transform: quad(o[3] as number[][]), blend: blend(o[4] as unknown[]), enabled: o[5],
    }) as NativeOutput),
    bakeMode: w[14] as boolean,
  };
  if (w[15] !== null) state.bakeFrameIndex = w[15] as number;
  if (w[16] !== null) state.bakeTargetTime = w[16] as number;
  return state;
}
