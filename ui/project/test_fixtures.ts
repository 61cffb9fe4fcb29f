// Small record builders for tests.
import { rect_to_quad, sequence_base_quad } from "../preview/geometry";
import { create_default_sequence, create_surface, create_video_layer, sequence_media_item } from "./factories";
import type { FileMediaItem, ImageClip, Project, Sequence, SequenceClip, VideoClip, VideoLayer } from "./model";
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
