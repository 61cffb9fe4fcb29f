// Normalisers of loaded or edited data. They never fail; a missing or
// malformed value becomes its default, and a record that needs no repair comes
// back as the very same value.
import { rect_to_quad, type Quad } from "./geometry";
import { create_output, DEFAULT_SURFACE_RECT, default_blend_edge, default_edge_blend, OUTPUT_SLOT_ASPECT, sequence_media_item, unit_quad } from "./factories";
import { map_same, same_or } from "./lists";
import type { BlendEdge, EdgeBlend, Output, ParticleClip, Project, Sequence, SequenceMediaItem, Surface } from "./model";
import { clamp, finite_or, is_finite_number, is_record, round6 } from "./numbers";

export function is_valid_quad(value: unknown): value is Quad {
  if (!is_record(value)) return false;
  return (["topLeft", "topRight", "bottomRight", "bottomLeft"] as const).every((corner) => {
    const point = value[corner];
    return is_record(point) && is_finite_number(point.x) && is_finite_number(point.y);
  });
}

export function quad_or(value: unknown, fallback: () => Quad): Quad {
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
    enabled: typeof value.enabled === "boolean" ? value.enabled : true,
    gamma: number("gamma") ?? number("strength") ?? 1,
    position: number("position") ?? 0,
    topLength: length("topLength"),
  });
}

export function normalize_edge_blend(value: unknown): EdgeBlend {
  if (!is_record(value)) return default_edge_blend();
  return same_or(value, {
    enabled: typeof value.enabled === "boolean" ? value.enabled : false,
    left: normalize_blend_edge(value.left),
    right: normalize_blend_edge(value.right),
    top: normalize_blend_edge(value.top),
    bottom: normalize_blend_edge(value.bottom),
    gamma: finite_or(value.gamma, 1),
  });
}

/** What every loaded surface gets; from here on `enabled` is always held. */
export function normalize_loaded_surface(surface: Surface, index: number): Surface {
  return same_or(surface, {
    ...surface,
    name: typeof surface.name === "string" && surface.name ? surface.name : `Surface ${index + 1}`,
    sourceUv: quad_or(surface.sourceUv, unit_quad),
    outputTransform: quad_or(surface.outputTransform, () => rect_to_quad(DEFAULT_SURFACE_RECT)),
    blend: normalize_edge_blend(surface.blend),
    enabled: surface.enabled !== false,
  });
}

export function normalize_loaded_output(output: Output): Output {
  return same_or(output, { ...output, aspectRatio: normalize_aspect_ratio(output.aspectRatio), blend: normalize_edge_blend(output.blend) });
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

/**
 * Runs on every loaded or newly set project; a loaded one has passed through
 * `normalize_sequence_clips` first, so the sequence items it adds show the
 * synced ranges.
 */
export function normalize_loaded_project(project: Project): Project {
  let next = migrate_particle_emitters(project);
  const itemSequenceIds = new Set(
    next.mediaItems.filter((item): item is SequenceMediaItem => item.type === "sequence").map((item) => item.sequenceId),
  );
  const missingItems = next.sequences.filter((sequence) => !itemSequenceIds.has(sequence.id)).map((s) => sequence_media_item(s));
  if (missingItems.length > 0) next = { ...next, mediaItems: [...next.mediaItems, ...missingItems] };
  if (next.outputs.length === 0) next = { ...next, outputs: [create_output({ outputs: [] })] };
  const surfaces = map_same(next.surfaces, normalize_loaded_surface);
  const outputs = map_same(next.outputs, normalize_loaded_output);
  return surfaces === next.surfaces && outputs === next.outputs ? next : { ...next, surfaces, outputs };
}
