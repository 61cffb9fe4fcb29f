// The bake signature: a JSON text of everything an output's baked picture
// depends on. A bake stays playable only while the signature built from the
// current project equals the one stored with it.
//
// Only what a ".qiro" file keeps takes part (runtime fields such as the HAP
// version a job found are dropped on reopening), and nested values are
// written with sorted keys, so a saved and reopened project gives the same
// text as the one that was baked.
import type { MediaItem, Output, Project, RenderQuality, Sequence, Surface, VisualClip } from "../project/model";

export type BakeRenderEngine = "native" | "webview";

// What every bake produces; a change here invalidates every older bake.
export const OUTPUT_BAKE_PROFILE = {
  alpha: "opaque-black",
  codec: "h264",
  container: "mp4",
  pixelFormat: "yuv420p",
  version: 2,
} as const;

/** The parts of a project a bake's picture depends on. */
export type BakeProjectContext = Pick<Project, "mediaItems" | "sequences" | "surfaces" | "allSurfaceInPoint" | "allSurfaceOutPoint">;

export interface BakeSignatureInput extends BakeProjectContext {
  output: Output;
  renderEngine?: BakeRenderEngine;
  renderQuality: RenderQuality;
  sequence: Sequence;
}

// A copy whose object keys come in sorted order at every level; absent
// values are left out, as JSON leaves them out.
function sorted(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(sorted);
  if (value === null || typeof value !== "object") return value;
  const record = value as Record<string, unknown>;
  const copy: Record<string, unknown> = {};
  for (const key of Object.keys(record).sort()) {
    if (record[key] !== undefined) copy[key] = sorted(record[key]);
  }
  return copy;
}

const by_id = <T extends { id: string }>(list: readonly T[]): T[] => [...list].sort((a, b) => a.id.localeCompare(b.id));

function media_digest(item: MediaItem) {
  if (item.type === "sequence") {
    return { duration: item.duration, fps: item.fps, id: item.id, sequenceId: item.sequenceId, sourceIn: item.sourceIn, type: item.type };
  }
  return {
    duration: item.duration,
    fps: item.fps,
    hasVideo: item.hasVideo,
    height: item.height,
    id: item.id,
    missing: item.missing === true,
    path: item.path,
    type: item.type,
    width: item.width,
  };
}

function clip_digest(clip: VisualClip) {
  const common = {
    duration: clip.duration,
    fadeIn: clip.fadeIn,
    fadeOut: clip.fadeOut,
    id: clip.id,
    sourceIn: clip.sourceIn,
    start: clip.start,
    type: clip.type,
  };
  const transform = sorted(clip.transform);
  switch (clip.type) {
    case "video":
    case "image":
      return { ...common, mediaItemId: clip.mediaItemId, opacity: clip.opacity, transform };
    case "sequence":
      return { ...common, opacity: clip.opacity, sequenceId: clip.sequenceId, transform };
    case "particle":
      return {
        ...common,
        blendMode: clip.blendMode,
        color: sorted(clip.color),
        emitter: sorted(clip.emitter),
        force: sorted(clip.force),
        opacity: clip.opacity,
        particle: sorted(clip.particle),
        preset: clip.preset,
        renderMode: clip.renderMode,
        seed: clip.seed,
        transform,
      };
    case "text":
      return {
        ...common,
        color: clip.color,
        fontFamily: clip.fontFamily,
        fontSize: clip.fontSize,
        fontWeight: clip.fontWeight,
        opacity: clip.opacity,
        text: clip.text,
        textAlign: clip.textAlign,
        transform,
      };
  }
}

// Audio layers and the audio clips of video layers take no part: bakes
// carry no sound.
function sequence_digest(sequence: Sequence) {
  return {
    duration: sequence.duration,
    fps: sequence.fps,
    height: sequence.height,
    id: sequence.id,
    inPoint: sequence.inPoint,
    outPoint: sequence.outPoint,
    transform: sorted(sequence.transform),
    videoLayers: sequence.videoLayers.map((layer) => ({
      clips: layer.clips.map(clip_digest),
      enabled: layer.enabled,
      id: layer.id,
      transform: sorted(layer.transform),
    })),
    width: sequence.width,
  };
}

// The offset moves a surface's picture on the all-surface timeline that a
// bake renders, so it belongs here as much as the surface's geometry.
function surface_digest(surface: Surface) {
  return {
    blend: sorted(surface.blend),
    enabled: surface.enabled !== false,
    id: surface.id,
    outputTransform: sorted(surface.outputTransform),
    sourceSequenceId: surface.sourceSequenceId,
    sourceUv: sorted(surface.sourceUv),
    timelineOffset: surface.timelineOffset,
  };
}

export function build_output_bake_signature(input: BakeSignatureInput): string {
  const { output } = input;
  return JSON.stringify({
    outputBakeProfile: OUTPUT_BAKE_PROFILE,
    mediaItems: by_id(input.mediaItems).map(media_digest),
    output: {
      aspectRatio: output.aspectRatio,
      blend: sorted(output.blend),
      enabled: output.enabled !== false,
      id: output.id,
      renderEngine: input.renderEngine ?? "webview",
      renderQuality: input.renderQuality,
      transform: sorted(output.transform),
    },
    sequenceId: input.sequence.id,
    sequences: by_id(input.sequences).map(sequence_digest),
    surfaces: by_id(input.surfaces).map(surface_digest),
    // The bake renders the all-surface range: its in and out points choose
    // which pictures the video holds.
    allSurfaceInPoint: input.allSurfaceInPoint,
    allSurfaceOutPoint: input.allSurfaceOutPoint,
  });
}
