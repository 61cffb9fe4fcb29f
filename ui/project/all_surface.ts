// The all-surface timeline: a synthetic sequence with one layer per surface
// that has a source sequence, the last surface on top.
import type { AudioClip, Project, Sequence, SequenceClip, VideoLayer, VisualClip } from "./model";
import { all_surface_sources, sequence_in_point, sequence_range_duration } from "./sequence_ranges";

export const ALL_SURFACE_SEQUENCE_ID = "all-surface-sequences";
export const ALL_SURFACE_SEQUENCE_NAME = "All Surface Sequences";

export interface AllSurfaceOverride {
  start: number;
  duration: number;
  sourceIn: number;
}

export type AllSurfaceOverrides = Readonly<Record<string, AllSurfaceOverride | undefined>>;

export function composite_id(surfaceId: string, sourceId: string): string {
  return `${surfaceId}:${sourceId}`;
}

/** Splits at the first colon; a colon first or last (or none) is not a composite id. */
export function split_composite_id(id: string): { surfaceId: string; sourceId: string } | null {
  const colon = id.indexOf(":");
  if (colon <= 0 || colon === id.length - 1) return null;
  return { surfaceId: id.slice(0, colon), sourceId: id.slice(colon + 1) };
}

/** Layer i of the reversed list back to a surface index. */
export function composite_layer_to_surface_index(index: number, count: number): number {
  return count - Math.min(Math.max(index, 0), count);
}

function prefixed<T extends VisualClip | AudioClip>(clip: T, surfaceId: string): T {
  const next = { ...clip, id: composite_id(surfaceId, clip.id) };
  if (clip.linkId !== undefined) next.linkId = composite_id(surfaceId, clip.linkId);
  return next;
}

function single_video_clip(sequence: Sequence): boolean {
  let visual = 0;
  let video = 0;
  for (const layer of sequence.videoLayers) {
    if (layer.audioClips.length > 0) return false;
    for (const clip of layer.clips) {
      visual += 1;
      if (clip.type === "video") video += 1;
    }
  }
  if (sequence.audioLayers.some((layer) => layer.clips.length > 0)) return false;
  return visual === 1 && video === 1;
}

export function build_all_surface_sequence(project: Project, overrides: AllSurfaceOverrides = {}): Sequence | null {
  const pairs = all_surface_sources(project);
  const first = pairs[0];
  if (!first) return null;
  const layers: VideoLayer[] = [];
  for (let index = pairs.length - 1; index >= 0; index -= 1) {
    const { surface, sequence } = pairs[index]!;
    const layer: VideoLayer = {
      id: surface.id,
      name: surface.name,
      enabled: surface.enabled,
      locked: false,
      transform: sequence.transform,
      clips: [],
      audioClips: [],
    };
    if (single_video_clip(sequence)) {
      for (const source of sequence.videoLayers) {
        layer.clips.push(...source.clips.map((clip) => prefixed(clip, surface.id)));
        layer.audioClips.push(...source.audioClips.map((clip) => prefixed(clip, surface.id)));
      }
    } else {
      const override = overrides[surface.id];
      const clip: SequenceClip = {
        id: composite_id(surface.id, sequence.id),
        type: "sequence",
        sequenceId: sequence.id,
        name: sequence.name,
        start: override?.start ?? surface.timelineOffset ?? 0,
        duration: override?.duration ?? sequence_range_duration(sequence),
        sourceIn: override?.sourceIn ?? sequence_in_point(sequence),
        selected: false,
        transform: sequence.transform,
        opacity: 1,
        includeAudio: true,
      };
      layer.clips.push(clip);
    }
    layers.push(layer);
  }
  const timeline: Sequence = {
    id: ALL_SURFACE_SEQUENCE_ID,
    name: ALL_SURFACE_SEQUENCE_NAME,
    duration: Math.max(...pairs.map(({ sequence }) => sequence.duration)),
    fps: first.sequence.fps,
    width: first.sequence.width,
    height: first.sequence.height,
    transform: first.sequence.transform,
    videoLayers: layers,
    audioLayers: [],
  };
  if (project.allSurfaceInPoint !== undefined) timeline.inPoint = project.allSurfaceInPoint;
  if (project.allSurfaceOutPoint !== undefined) timeline.outPoint = project.allSurfaceOutPoint;
  return timeline;
}
