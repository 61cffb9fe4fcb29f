// Repairs the records of a project read from outside (a project file, an
// output window's snapshot) into sound values. It never fails: wrong types,
// non-finite numbers and values out of range become defaults or are clamped,
// and records without an id are dropped. Optional fields that are absent stay
// absent, so that a file reads and writes back as it was; their readers apply
// the default. A sound record comes back as the very same value.
import { rect_to_quad, sequence_base_quad } from "./geometry";
import { OUTPUT_SLOT_ASPECT } from "./factories";
import { same_or } from "./lists";
import { UNTITLED_PROJECT_NAME } from "./media";
import type { AudioClip, AudioLayer, FileMediaItem, MediaItem, Output, OutputBake, Project, Sequence, SequenceMediaItem, Surface, VideoLayer, VisualClip } from "./model";
import { normalize_loaded_output, normalize_loaded_surface, quad_or } from "./normalize";
import { clamp, finite_or, HEX_COLOR, is_finite_number, is_record, new_id, round2, round6 } from "./numbers";
import {
  is_particle_preset,
  MAX_PARTICLE_SEED,
  particle_control_value,
  particle_preset_name,
  particle_preset_row,
  PARTICLE_BLEND_MODES,
  PARTICLE_EMITTER_TYPES,
  PARTICLE_FORCE_TYPES,
  PARTICLE_RENDER_MODES,
} from "./particles";
import { MAX_TEXT_LENGTH, normalize_font_family, normalize_font_weight } from "./text_clips";

type Loose = Record<string, unknown>;

function one_of<T extends string>(values: readonly T[], value: unknown, fallback: T): T {
  return typeof value === "string" && (values as readonly string[]).includes(value) ? (value as T) : fallback;
}

function text_or(value: unknown, fallback: string): string {
  return typeof value === "string" ? value : fallback;
}

function bool_or(value: unknown, fallback: boolean): boolean {
  return typeof value === "boolean" ? value : fallback;
}

/** An optional number of a record: a finite one is limited, anything else but absence is dropped. */
function repair_optional_number(record: Loose, key: string, limit: (value: number) => number): void {
  const value = record[key];
  if (value === undefined) return;
  if (is_finite_number(value)) record[key] = limit(value);
  else delete record[key];
}

/** An optional field of a record that must pass `valid` or is dropped. */
function repair_optional(record: Loose, key: string, valid: (value: unknown) => boolean): void {
  if (record[key] !== undefined && !valid(record[key])) delete record[key];
}

const is_text = (value: unknown) => typeof value === "string";
const at_least_zero = (value: number) => Math.max(0, value);

function repair_list<T>(value: unknown, repair: (item: unknown, index: number) => T | null): T[] {
  const list = Array.isArray(value) ? value : [];
  const out: T[] = [];
  let changed = !Array.isArray(value);
  for (const item of list) {
    const next = repair(item, out.length);
    // A dropped entry changes the list even where the entry was null itself.
    if (next === null || next !== item) changed = true;
    if (next !== null) out.push(next);
  }
  return changed ? out : (value as T[]);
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
  repair_optional(base, "linkId", is_text);
  return base;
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
  repair_optional_number(clip, "opacity", (opacity) => clamp(opacity, 0, 1));
  repair_optional_number(clip, "fadeIn", at_least_zero);
  repair_optional_number(clip, "fadeOut", at_least_zero);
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
  return same_or(value, clip as unknown as VisualClip);
}

function repair_audio_clip(value: unknown): AudioClip | null {
  if (!is_record(value) || typeof value.id !== "string" || typeof value.mediaItemId !== "string") return null;
  const clip = repair_clip_base(value, "Audio");
  clip.type = "audio";
  repair_volume(clip, value);
  return same_or(value, clip as unknown as AudioClip);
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
  repair_optional_number(sequence, "inPoint", at_least_zero);
  repair_optional_number(sequence, "outPoint", at_least_zero);
  sequence.videoLayers = repair_list(value.videoLayers, (layer, index) => repair_video_layer(layer, index, sized));
  sequence.audioLayers = repair_list(value.audioLayers, repair_audio_layer);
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
    missing: bool_or(value.missing, false),
  };
  repair_optional(item, "objectUrl", is_text);
  for (const key of ["proxyStatus", "alphaProxyStatus", "editorProxyStatus", "editorAlphaProxyStatus"]) {
    item[key] = one_of(PROXY_STATUSES, value[key], "none");
  }
  for (const key of ["duration", "width", "height", "fps", "bitDepth"]) repair_optional_number(item, key, at_least_zero);
  return same_or(value, item as unknown as FileMediaItem);
}

// Surfaces and outputs

function repair_surface(value: unknown, index: number): Surface | null {
  if (!is_record(value) || typeof value.id !== "string") return null;
  const surface: Loose = { ...value };
  repair_optional(surface, "sourceSequenceId", is_text);
  repair_optional_number(surface, "timelineOffset", (offset) => round2(Math.max(0, offset)));
  return normalize_loaded_surface(same_or(value, surface as unknown as Surface), index);
}

const BAKE_STATUSES = ["none", "pending", "ready", "failed", "cancelled"] as const;
const RENDER_QUALITIES: readonly unknown[] = ["full", "720p", "360p", "240p"];

function repair_bake(value: unknown): OutputBake {
  if (!is_record(value)) return { enabled: false, status: "none" };
  const bake: Loose = { ...value, enabled: bool_or(value.enabled, false), status: one_of(BAKE_STATUSES, value.status, "none") };
  for (const key of ["progress", "frameIndex", "frameCount", "duration", "fps", "width", "height"]) repair_optional_number(bake, key, (n) => n);
  return same_or(value, bake as unknown as OutputBake);
}

function repair_output(value: unknown, index: number): Output | null {
  if (!is_record(value) || typeof value.id !== "string") return null;
  const output: Loose = {
    ...value,
    name: text_or(value.name, `Output ${index + 1}`),
    transform: quad_or(value.transform, () =>
      rect_to_quad({ x: index * OUTPUT_SLOT_ASPECT, y: 0, width: OUTPUT_SLOT_ASPECT, height: 1 }),
    ),
    bake: repair_bake(value.bake),
  };
  repair_optional(output, "enabled", (enabled) => typeof enabled === "boolean");
  repair_optional(output, "displayId", is_text);
  repair_optional(output, "renderQuality", (quality) => RENDER_QUALITIES.includes(quality));
  return normalize_loaded_output(same_or(value, output as unknown as Output));
}

// Project

export function repair_project_records(value: unknown): Project {
  const source = is_record(value) ? value : {};
  const project: Loose = {
    ...source,
    id: typeof source.id === "string" ? source.id : new_id(),
    name: text_or(source.name, UNTITLED_PROJECT_NAME),
    mediaItems: repair_list(source.mediaItems, repair_media_item),
    sequences: repair_list(source.sequences, repair_sequence),
    surfaces: repair_list(source.surfaces, repair_surface),
    outputs: repair_list(source.outputs, repair_output),
  };
  repair_optional_number(project, "allSurfaceInPoint", at_least_zero);
  repair_optional_number(project, "allSurfaceOutPoint", at_least_zero);
  repair_optional(project, "activeSequenceId", is_text);
  return same_or(source, project as unknown as Project);
}
