// Factories and default values of project records.
import { rect_to_quad, sequence_aspect, sequence_base_quad, type Quad, type Rect } from "./geometry";
import type {
  AudioLayer,
  BlendEdge,
  EdgeBlend,
  MediaItem,
  Output,
  Project,
  Sequence,
  SequenceMediaItem,
  Surface,
  VideoLayer,
} from "./model";
import { clamp, finite_or, new_id, round2 } from "./numbers";
import { create_particle_clip } from "./particles";
import { sequence_in_point, sequence_range_duration } from "./sequence_ranges";

export const OUTPUT_SLOT_ASPECT = 16 / 9;
export const DEFAULT_SEQUENCE_NAME = "Sequence 01";

export interface SequenceOptions {
  name: string;
  width: number;
  height: number;
  fps: number;
}

export function normalize_sequence_options(options: Partial<Record<keyof SequenceOptions, unknown>> | undefined): SequenceOptions {
  const name = typeof options?.name === "string" ? options.name.trim() : "";
  const size = (value: unknown, fallback: number) => clamp(Math.round(finite_or(value, fallback)), 16, 16384);
  return {
    name: name || "Untitled Sequence",
    width: size(options?.width, 1920),
    height: size(options?.height, 1080),
    fps: round2(clamp(finite_or(options?.fps, 30), 1, 240)),
  };
}

function new_sequence(name: string, width: number, height: number, fps: number): Sequence {
  const sequence: Sequence = {
    id: new_id(),
    name,
    duration: 0.1,
    fps,
    width,
    height,
    transform: sequence_base_quad({ width, height }),
    videoLayers: [],
    audioLayers: [],
  };
  return sequence;
}

export function create_default_sequence(): Sequence {
  return new_sequence(DEFAULT_SEQUENCE_NAME, 1920, 1080, 30);
}

export function create_sequence_from_options(options: Partial<SequenceOptions>): Sequence {
  const normalized = normalize_sequence_options(options);
  return new_sequence(normalized.name, normalized.width, normalized.height, normalized.fps);
}

/** A surface's own sequence, sized after the media it will show when known. */
export function create_surface_sequence(surfaceName: string, activeSequence?: Sequence, mediaItem?: MediaItem): Sequence {
  const fallback = activeSequence ?? { width: 1920, height: 1080, fps: 30 };
  const width = media_size(mediaItem?.width) ?? fallback.width;
  const height = media_size(mediaItem?.height) ?? fallback.height;
  const fps = media_size(mediaItem?.fps) ?? fallback.fps;
  return new_sequence(`${surfaceName} Timeline`, width, height, fps);
}

function media_size(value: number | undefined): number | undefined {
  return typeof value === "number" && Number.isFinite(value) && value > 0 ? value : undefined;
}

export function sequence_media_item(sequence: Sequence, id: string = new_id()): SequenceMediaItem {
  return {
    id,
    type: "sequence",
    name: sequence.name,
    path: "",
    sequenceId: sequence.id,
    sourceIn: sequence_in_point(sequence),
    duration: sequence_range_duration(sequence),
    width: sequence.width,
    height: sequence.height,
    fps: sequence.fps,
    hasVideo: true,
    hasAudio: true,
  };
}

export function create_video_layer(sequence: Sequence, name?: string): VideoLayer {
  return {
    id: new_id(),
    name: name ?? `Layer ${sequence.videoLayers.length + 1}`,
    enabled: true,
    locked: false,
    transform: sequence_base_quad(sequence),
    clips: [],
    audioClips: [],
  };
}

export function create_audio_layer(sequence: Sequence): AudioLayer {
  return {
    id: new_id(),
    name: `Audio Layer ${sequence.audioLayers.length + 1}`,
    enabled: true,
    locked: false,
    clips: [],
  };
}

export function default_blend_edge(): BlendEdge {
  return { bottomLength: 0, enabled: true, gamma: 1, position: 0, topLength: 0 };
}

export function default_edge_blend(): EdgeBlend {
  return {
    enabled: false,
    left: default_blend_edge(),
    right: default_blend_edge(),
    top: default_blend_edge(),
    bottom: default_blend_edge(),
    gamma: 1,
  };
}

export const DEFAULT_SURFACE_RECT: Rect = { x: 0, y: 0, width: OUTPUT_SLOT_ASPECT, height: 1 };

export function unit_quad(): Quad {
  return rect_to_quad({ x: 0, y: 0, width: 1, height: 1 });
}

export function create_surface(project: Pick<Project, "surfaces">, rect: Rect = DEFAULT_SURFACE_RECT, sourceSequenceId?: string): Surface {
  const surface: Surface = {
    id: new_id(),
    name: `Surface ${project.surfaces.length + 1}`,
    enabled: true,
    sourceUv: unit_quad(),
    outputTransform: rect_to_quad(rect),
    blend: default_edge_blend(),
  };
  if (sourceSequenceId !== undefined) surface.sourceSequenceId = sourceSequenceId;
  return surface;
}

export function create_output(project: Pick<Project, "outputs">, displayId?: string): Output {
  const n = project.outputs.length + 1;
  const output: Output = {
    id: new_id(),
    name: `Output ${n}`,
    aspectRatio: OUTPUT_SLOT_ASPECT,
    transform: rect_to_quad({ x: (n - 1) * OUTPUT_SLOT_ASPECT, y: 0, width: OUTPUT_SLOT_ASPECT, height: 1 }),
    blend: default_edge_blend(),
    enabled: true,
    bake: { enabled: false, status: "none" },
  };
  if (displayId !== undefined) output.displayId = displayId;
  return output;
}

export function create_empty_project(name: string): Project {
  return { id: new_id(), name, mediaItems: [], sequences: [], surfaces: [], outputs: [] };
}

export function create_default_project(name = "Untitled QIRO Project"): Project {
  const empty = create_default_sequence();
  const layer = create_video_layer(empty);
  layer.clips = [create_particle_clip(empty, "spark", 0)];
  const sequence: Sequence = { ...empty, videoLayers: [layer], duration: 6 };
  const project = create_empty_project(name);
  return {
    ...project,
    mediaItems: [sequence_media_item(sequence)],
    sequences: [sequence],
    surfaces: [create_surface(project, DEFAULT_SURFACE_RECT, sequence.id)],
    activeSequenceId: sequence.id,
  };
}

// Placement

export function media_aspect_ratio(item: { width?: number; height?: number } | undefined): number {
  const width = item?.width;
  const height = item?.height;
  return width && height && Number.isFinite(width / height) ? width / height : OUTPUT_SLOT_ASPECT;
}

/** The largest centred rectangle of the item's aspect inside the sequence's base quad. */
export function fit_clip_quad(sequence: Sequence, item: { type?: string; width?: number; height?: number } | undefined): Quad {
  const width = item?.width;
  const height = item?.height;
  if (item?.type === "audio" || !(typeof width === "number" && width > 0 && typeof height === "number" && height > 0)) {
    return sequence_base_quad(sequence);
  }
  const A = sequence_aspect(sequence);
  const a = width / height;
  const h = Math.min(A / a, 1);
  const w = a * h;
  const left = round2((A - w) / 2);
  const top = round2((1 - h) / 2);
  const right = round2((A - w) / 2 + w);
  const bottom = round2((1 - h) / 2 + h);
  return {
    topLeft: { x: left, y: top },
    topRight: { x: right, y: top },
    bottomRight: { x: right, y: bottom },
    bottomLeft: { x: left, y: bottom },
  };
}

export function centered_surface_rect(aspect: number): Rect {
  const width = Number.isFinite(aspect) && aspect > 0 ? aspect : OUTPUT_SLOT_ASPECT;
  return { x: (OUTPUT_SLOT_ASPECT - width) / 2, y: 0, width, height: 1 };
}
