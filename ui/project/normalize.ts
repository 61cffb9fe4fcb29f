// Normalisers: repair loaded or edited data. They never fail; every missing,
// malformed or non-finite value becomes its default or is clamped, and a
// record that needs no repair comes back as the very same value.
import { rect_to_quad, sequence_base_quad, type Quad } from "../preview/geometry";
import {
  create_output,
  DEFAULT_SURFACE_RECT,
  default_blend_edge,
  default_edge_blend,
  OUTPUT_SLOT_ASPECT,
  sequence_media_item,
  unit_quad,
} from "./factories";
import { UNTITLED_PROJECT_NAME } from "./media";
import type {
  AudioClip,
  AudioLayer,
  BlendEdge,
  EdgeBlend,
  FileMediaItem,
  MediaItem,
  Output,
  OutputBake,
  ParticleClip,
  Project,
  Sequence,
  SequenceMediaItem,
  Surface,
  VideoLayer,
  VisualClip,
} from "./model";
import { map_same } from "./lists";
import { clamp, finite_or, HEX_COLOR, is_finite_number, is_record, new_id, round2, round6 } from "./numbers";
import {
  is_particle_preset,
  particle_control_value,
  particle_preset_name,
  particle_preset_row,
  PARTICLE_BLEND_MODES,
  PARTICLE_EMITTER_TYPES,
  PARTICLE_FORCE_TYPES,
  PARTICLE_RENDER_MODES,
  MAX_PARTICLE_SEED,
} from "./particles";
import { MAX_TEXT_LENGTH, normalize_font_family, normalize_font_weight } from "./text_clips";
import { limit_clip_fades } from "./sequence_sync";

type Loose = Record<string, unknown>;

/** The original when every own key holds the same value, else the repaired copy. */
function same_or<T extends object>(original: unknown, repaired: T): T {
  if (!is_record(original)) return repaired;
  const a = Object.keys(original);
  const b = Object.keys(repaired);
  if (a.length !== b.length) return repaired;
  for (const key of b) if (original[key] !== (repaired as Loose)[key]) return repaired;
  return original as T;
}

function one_of<T extends string>(values: readonly T[], value: unknown, fallback: T): T {
  return typeof value === "string" && (values as readonly string[]).includes(value) ? (value as T) : fallback;
}

function text_or(value: unknown, fallback: string): string {
  return typeof value === "string" ? value : fallback;
}

function bool_or(value: unknown, fallback: boolean): boolean {
  return typeof value === "boolean" ? value : fallback;
}

function optional_finite(value: unknown, min = -Infinity): number | undefined {
  return is_finite_number(value) ? Math.max(min, value) : undefined;
}

function list_of(value: unknown): unknown[] {
  return Array.isArray(value) ? value : [];
}

export function is_valid_quad(value: unknown): value is Quad {
  if (!is_record(value)) return false;
  return (["topLeft", "topRight", "bottomRight", "bottomLeft"] as const).every((corner) => {
    const point = value[corner];
    return is_record(point) && is_finite_number(point.x) && is_finite_number(point.y);
  });
}

function quad_or(value: unknown, fallback: () => Quad): Quad {
  return is_valid_quad(value) ? value : fallback();
}

export function normalize_aspect_ratio(value: unknown): number {
  return is_finite_number(value) ? round6(clamp(value, 0.01, 10)) : OUTPUT_SLOT_ASPECT;
}

export function normalize_blend_edge(value: unknown): BlendEdge {
  if (!is_record(value)) return default_blend_edge();
  const number = (key: string) => (is_finite_number(value[key]) ? (value[key] as number) : undefined);
  const length = (key: string) => number(key) ?? number("size") ?? 0;
  return same_or(value, {
    bottomLength: length("bottomLength"),
    enabled: bool_or(value.enabled, true),
    gamma: number("gamma") ?? number("strength") ?? 1,
    position: number("position") ?? 0,
    topLength: length("topLength"),
  });
}

export function normalize_edge_blend(value: unknown): EdgeBlend {
  if (!is_record(value)) return default_edge_blend();
  return same_or(value, {
    enabled: bool_or(value.enabled, false),
    left: normalize_blend_edge(value.left),
    right: normalize_blend_edge(value.right),
    top: normalize_blend_edge(value.top),
    bottom: normalize_blend_edge(value.bottom),
    gamma: finite_or(value.gamma, 1),
  });
}

// Clips

function repair_clip_base(value: Loose, fallbackName: string): Loose {
  const base: Loose = {
    ...value,
    name: text_or(value.name, fallbackName),
    start: Math.max(0, finite_or(value.start, 0)),
    duration: Math.max(0.1, finite_or(value.duration, 0.1)),
    sourceIn: Math.max(0, finite_or(value.sourceIn, 0)),
    selected: bool_or(value.selected, false),
  };
  if (value.linkId !== undefined && typeof value.linkId !== "string") delete base.linkId;
  return base;
}

function repair_fades(clip: Loose): void {
  for (const key of ["fadeIn", "fadeOut"]) {
    if (clip[key] === undefined) continue;
    const fade = optional_finite(clip[key], 0);
    if (fade === undefined) delete clip[key];
    else clip[key] = fade;
  }
}

function repair_volume(clip: Loose, value: Loose): void {
  clip.volume = clamp(finite_or(value.volume, 1), 0, 1);
  clip.muted = bool_or(value.muted, false);
}

function repair_particle(clip: Loose, value: Loose, sequence: Sequence): void {
  const preset = is_particle_preset(value.preset) ? value.preset : "spark";
  const row = particle_preset_row(preset);
  clip.preset = preset;
  clip.name = text_or(value.name, particle_preset_name(preset));
  clip.blendMode = one_of(PARTICLE_BLEND_MODES, value.blendMode, row.blendMode);
  clip.renderMode = one_of(PARTICLE_RENDER_MODES, value.renderMode, row.renderMode);
  clip.seed = is_finite_number(value.seed) ? clamp(Math.round(value.seed), 0, MAX_PARTICLE_SEED) : 0;
  const emitter = is_record(value.emitter) ? value.emitter : {};
  clip.emitter = same_or(value.emitter, {
    type: one_of(PARTICLE_EMITTER_TYPES, emitter.type, row.emitterType),
    x: finite_or(emitter.x, round6(sequence.width / 2)),
    y: finite_or(emitter.y, round6(sequence.height / 2)),
    width: Math.max(0, finite_or(emitter.width, sequence.width)),
    height: Math.max(0, finite_or(emitter.height, sequence.height)),
    rate: particle_control_value("emitterRate", emitter.rate, row.rate),
  });
  const settings = is_record(value.particle) ? value.particle : {};
  const repairedSettings: Loose = {
    lifetime: particle_control_value("lifetime", settings.lifetime, row.lifetime),
    size: particle_control_value("size", settings.size, row.size),
    speed: particle_control_value("speed", settings.speed, row.speed),
    spread: particle_control_value("spread", settings.spread, row.spread),
    gravity: particle_control_value("gravity", settings.gravity, row.gravity),
    drag: particle_control_value("drag", settings.drag, row.drag),
  };
  if (settings.alphaPower !== undefined) repairedSettings.alphaPower = particle_control_value("alphaPower", settings.alphaPower, 1);
  if (settings.sizeEndScale !== undefined) repairedSettings.sizeEndScale = particle_control_value("sizeEndScale", settings.sizeEndScale, 0.2);
  clip.particle = same_or(value.particle, repairedSettings);
  if (value.force !== undefined) {
    const force = is_record(value.force) ? value.force : {};
    clip.force = same_or(value.force, {
      type: one_of(PARTICLE_FORCE_TYPES, force.type, "none"),
      strength: particle_control_value("forceStrength", force.strength, 0),
    });
  }
  const color = is_record(value.color) ? value.color : {};
  const hex = (v: unknown, fallback: string) => (typeof v === "string" && HEX_COLOR.test(v) ? v : fallback);
  clip.color = same_or(value.color, { start: hex(color.start, row.colorStart), end: hex(color.end, row.colorEnd) });
}

function repair_visual_clip(value: unknown, sequence: Sequence): VisualClip | null {
  if (!is_record(value) || typeof value.id !== "string") return null;
  const clip = repair_clip_base(value, "Clip");
  clip.transform = quad_or(value.transform, () => sequence_base_quad(sequence));
  clip.opacity = clamp(finite_or(value.opacity, 1), 0, 1);
  repair_fades(clip);
  switch (value.type) {
    case "video":
      if (typeof value.mediaItemId !== "string") return null;
      repair_volume(clip, value);
      break;
    case "image":
      if (typeof value.mediaItemId !== "string") return null;
      break;
    case "sequence":
      if (typeof value.sequenceId !== "string") return null;
      clip.includeAudio = bool_or(value.includeAudio, false);
      break;
    case "text":
      clip.text = text_or(value.text, "Text").slice(0, MAX_TEXT_LENGTH);
      clip.fontFamily = normalize_font_family(value.fontFamily);
      clip.fontSize = is_finite_number(value.fontSize) ? clamp(value.fontSize, 1, 1000) : 120;
      clip.fontWeight = is_finite_number(value.fontWeight) ? normalize_font_weight(value.fontWeight) : 700;
      clip.color = typeof value.color === "string" && HEX_COLOR.test(value.color) ? value.color : "#ffffff";
      clip.textAlign = one_of(["left", "center", "right"], value.textAlign, "center");
      break;
    case "particle":
      repair_particle(clip, value, sequence);
      break;
    default:
      return null;
  }
  return limit_clip_fades(same_or(value, clip as unknown as VisualClip));
}

function repair_audio_clip(value: unknown): AudioClip | null {
  if (!is_record(value) || typeof value.id !== "string" || typeof value.mediaItemId !== "string") return null;
  const clip = repair_clip_base(value, "Audio");
  clip.type = "audio";
  repair_volume(clip, value);
  return same_or(value, clip as unknown as AudioClip);
}

function repair_list<T>(value: unknown, repair: (item: unknown) => T | null): T[] {
  const list = list_of(value);
  const out: T[] = [];
  let changed = !Array.isArray(value);
  for (const item of list) {
    const next = repair(item);
    if (next !== item) changed = true;
    if (next !== null) out.push(next);
  }
  return changed ? out : (value as T[]);
}

// Layers and sequences

function repair_video_layer(value: unknown, index: number, sequence: Sequence): VideoLayer | null {
  if (!is_record(value) || typeof value.id !== "string") return null;
  return same_or(value, {
    ...value,
    id: value.id,
    name: text_or(value.name, `Layer ${index + 1}`),
    enabled: bool_or(value.enabled, true),
    locked: bool_or(value.locked, false),
    transform: quad_or(value.transform, () => sequence_base_quad(sequence)),
    clips: repair_list(value.clips, (clip) => repair_visual_clip(clip, sequence)),
    audioClips: repair_list(value.audioClips, repair_audio_clip),
  } as VideoLayer);
}

function repair_audio_layer(value: unknown, index: number): AudioLayer | null {
  if (!is_record(value) || typeof value.id !== "string") return null;
  return same_or(value, {
    ...value,
    id: value.id,
    name: text_or(value.name, `Audio Layer ${index + 1}`),
    enabled: bool_or(value.enabled, true),
    locked: bool_or(value.locked, false),
    clips: repair_list(value.clips, repair_audio_clip),
  } as AudioLayer);
}

function repair_sequence(value: unknown): Sequence | null {
  if (!is_record(value) || typeof value.id !== "string") return null;
  const size = (v: unknown, fallback: number) => clamp(Math.round(finite_or(v, fallback)), 16, 16384);
  const sequence: Loose = {
    ...value,
    name: text_or(value.name, "Untitled Sequence"),
    duration: Math.max(0.1, finite_or(value.duration, 0.1)),
    fps: round2(clamp(finite_or(value.fps, 30), 1, 240)),
    width: size(value.width, 1920),
    height: size(value.height, 1080),
  };
  const sized = sequence as unknown as Sequence;
  sequence.transform = quad_or(value.transform, () => sequence_base_quad(sized));
  for (const key of ["inPoint", "outPoint"]) {
    const point = optional_finite(value[key], 0);
    if (point === undefined) delete sequence[key];
    else sequence[key] = point;
  }
  let videoIndex = 0;
  sequence.videoLayers = repair_list(value.videoLayers, (layer) => repair_video_layer(layer, videoIndex++, sized));
  let audioIndex = 0;
  sequence.audioLayers = repair_list(value.audioLayers, (layer) => repair_audio_layer(layer, audioIndex++));
  return same_or(value, sized);
}

// Media

const OPTIMIZED_KINDS = ["none", "hap", "hap-q", "hap-r", "hap-alpha", "hap-q-alpha"] as const;
const OPTIMIZED_STATUSES = ["none", "pending", "available", "failed"] as const;
const PROXY_STATUSES = ["none", "pending", "ready", "failed"] as const;

function repair_media_item(value: unknown): MediaItem | null {
  if (!is_record(value) || typeof value.id !== "string") return null;
  if (value.type === "sequence") {
    if (typeof value.sequenceId !== "string") return null;
    const item: Loose = {
      ...value,
      name: text_or(value.name, "Sequence"),
      path: "",
      sourceIn: Math.max(0, finite_or(value.sourceIn, 0)),
      duration: Math.max(0.1, finite_or(value.duration, 0.1)),
      width: finite_or(value.width, 1920),
      height: finite_or(value.height, 1080),
      fps: finite_or(value.fps, 30),
      hasVideo: true,
      hasAudio: true,
    };
    return same_or(value, item as unknown as SequenceMediaItem);
  }
  if (value.type !== "video" && value.type !== "audio" && value.type !== "image") return null;
  const item: Loose = {
    ...value,
    name: text_or(value.name, ""),
    path: text_or(value.path, ""),
    hasVideo: bool_or(value.hasVideo, value.type !== "audio"),
    hasAudio: bool_or(value.hasAudio, value.type !== "image"),
    nativeOptimizedKind: one_of(OPTIMIZED_KINDS, value.nativeOptimizedKind, "none"),
    nativeOptimizedStatus: one_of(OPTIMIZED_STATUSES, value.nativeOptimizedStatus, "none"),
    objectUrl: text_or(value.objectUrl, ""),
    missing: bool_or(value.missing, false),
  };
  for (const key of ["proxyStatus", "alphaProxyStatus", "editorProxyStatus", "editorAlphaProxyStatus"]) {
    item[key] = one_of(PROXY_STATUSES, value[key], "none");
  }
  for (const key of ["duration", "width", "height", "fps", "bitDepth"]) {
    if (value[key] === undefined) continue;
    const number = optional_finite(value[key], 0);
    if (number === undefined) delete item[key];
    else item[key] = number;
  }
  return same_or(value, item as unknown as FileMediaItem);
}

// Surfaces and outputs

function repair_surface(value: unknown, index: number): Surface | null {
  if (!is_record(value) || typeof value.id !== "string") return null;
  const surface: Loose = {
    ...value,
    name: typeof value.name === "string" && value.name ? value.name : `Surface ${index + 1}`,
    enabled: value.enabled !== false,
    sourceUv: quad_or(value.sourceUv, unit_quad),
    outputTransform: quad_or(value.outputTransform, () => rect_to_quad(DEFAULT_SURFACE_RECT)),
    blend: normalize_edge_blend(value.blend),
  };
  if (value.sourceSequenceId !== undefined && typeof value.sourceSequenceId !== "string") delete surface.sourceSequenceId;
  if (value.timelineOffset !== undefined) {
    const offset = optional_finite(value.timelineOffset, 0);
    if (offset === undefined) delete surface.timelineOffset;
    else surface.timelineOffset = round2(offset);
  }
  return same_or(value, surface as unknown as Surface);
}

const BAKE_STATUSES = ["none", "pending", "ready", "failed", "cancelled"] as const;
const RENDER_QUALITIES = ["full", "720p", "360p", "240p"] as const;

function repair_bake(value: unknown): OutputBake {
  if (!is_record(value)) return { enabled: false, status: "none" };
  const bake: Loose = { ...value, enabled: bool_or(value.enabled, false), status: one_of(BAKE_STATUSES, value.status, "none") };
  for (const key of ["progress", "frameIndex", "frameCount", "duration", "fps", "width", "height"]) {
    if (value[key] !== undefined && !is_finite_number(value[key])) delete bake[key];
  }
  return same_or(value, bake as unknown as OutputBake);
}

function repair_output(value: unknown, index: number): Output | null {
  if (!is_record(value) || typeof value.id !== "string") return null;
  const output: Loose = {
    ...value,
    name: text_or(value.name, `Output ${index + 1}`),
    aspectRatio: normalize_aspect_ratio(value.aspectRatio),
    transform: quad_or(value.transform, () =>
      rect_to_quad({ x: index * OUTPUT_SLOT_ASPECT, y: 0, width: OUTPUT_SLOT_ASPECT, height: 1 }),
    ),
    blend: normalize_edge_blend(value.blend),
    enabled: value.enabled !== false,
    bake: repair_bake(value.bake),
  };
  if (value.displayId !== undefined && typeof value.displayId !== "string") delete output.displayId;
  if (value.renderQuality !== undefined && !(RENDER_QUALITIES as readonly unknown[]).includes(value.renderQuality)) {
    delete output.renderQuality;
  }
  return same_or(value, output as unknown as Output);
}

// Particle emitters

function migrate_clip_emitter(clip: ParticleClip, sequence: Sequence): ParticleClip {
  const aspect = sequence.width / Math.max(1, sequence.height);
  const near = (a: number, b: number) => Math.abs(a - b) <= 1e-6;
  const e = clip.emitter;
  if (!(near(e.x, aspect / 2) && near(e.y, 0.5) && near(e.width, aspect) && near(e.height, 1))) return clip;
  return {
    ...clip,
    emitter: { ...e, x: round6(sequence.width / 2), y: round6(sequence.height / 2), width: sequence.width, height: sequence.height },
  };
}

/** Older projects stored emitters in normalised sequence units; they now use sequence pixels. */
export function migrate_particle_emitters(project: Project): Project {
  const sequences = map_same(project.sequences, (sequence) => {
    const videoLayers = map_same(sequence.videoLayers, (layer) => {
      const clips = map_same(layer.clips, (clip) => (clip.type === "particle" ? migrate_clip_emitter(clip, sequence) : clip));
      return clips === layer.clips ? layer : { ...layer, clips };
    });
    return videoLayers === sequence.videoLayers ? sequence : { ...sequence, videoLayers };
  });
  return sequences === project.sequences ? project : { ...project, sequences };
}

// Project

function repair_project(value: unknown): Project {
  const source = is_record(value) ? value : {};
  const project: Loose = {
    ...source,
    id: typeof source.id === "string" ? source.id : new_id(),
    name: text_or(source.name, UNTITLED_PROJECT_NAME),
    mediaItems: repair_list(source.mediaItems, repair_media_item),
    sequences: repair_list(source.sequences, repair_sequence),
  };
  let surfaceIndex = 0;
  project.surfaces = repair_list(source.surfaces, (surface) => repair_surface(surface, surfaceIndex++));
  let outputIndex = 0;
  project.outputs = repair_list(source.outputs, (output) => repair_output(output, outputIndex++));
  for (const key of ["allSurfaceInPoint", "allSurfaceOutPoint"]) {
    if (source[key] === undefined) continue;
    const point = optional_finite(source[key], 0);
    if (point === undefined) delete project[key];
    else project[key] = point;
  }
  if (source.activeSequenceId !== undefined && typeof source.activeSequenceId !== "string") delete project.activeSequenceId;
  return same_or(source, project as unknown as Project);
}

/** Runs on every loaded or newly set project. */
export function normalize_loaded_project(value: Project | unknown): Project {
  let project = migrate_particle_emitters(repair_project(value));
  const itemSequenceIds = new Set(
    project.mediaItems.filter((item): item is SequenceMediaItem => item.type === "sequence").map((item) => item.sequenceId),
  );
  const missingItems = project.sequences.filter((sequence) => !itemSequenceIds.has(sequence.id)).map((s) => sequence_media_item(s));
  if (missingItems.length > 0) project = { ...project, mediaItems: [...project.mediaItems, ...missingItems] };
  if (project.outputs.length === 0) project = { ...project, outputs: [create_output({ outputs: [] })] };
  return project;
}

