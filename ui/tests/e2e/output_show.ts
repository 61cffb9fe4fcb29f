// Project files for the browser tests of the output page and the projection
// tab: one surface and one output over the whole sequence, and text blocks
// whose colour says the time; or two surfaces side by side that share a
// strip of their source.
import { create_default_sequence, create_output, create_surface, create_video_layer, sequence_media_item } from "../../project/factories";
import type { FileMediaItem, Project, Sequence, VideoClip } from "../../project/model";
import { project_document_text } from "../../project/project_file";
import { create_text_clip } from "../../project/text_clips";
import { rect_to_quad } from "../../project/geometry";
import { build_output_bake_signature } from "../../bake_rules/bake_signature";

/** Colours by time: [start, duration, colour]. */
export function show_text(name: string, spans: [number, number, string][], bake?: { path: string }): string {
  const base = { ...create_default_sequence(), duration: 10 };
  const layer = create_video_layer(base);
  layer.clips = spans.map(([start, duration, color]) => {
    const clip = create_text_clip(base, start, "\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588");
    return { ...clip, duration, color, fontSize: 900, fontFamily: "DejaVu Sans" };
  });
  const sequence = { ...base, videoLayers: [layer] };
  const project: Project = { id: name, name, mediaItems: [sequence_media_item(sequence)], sequences: [sequence], surfaces: [], outputs: [], activeSequenceId: sequence.id, allSurfaceInPoint: 2 };
  const whole = rect_to_quad({ x: 0, y: 0, width: 16 / 9, height: 1 });
  project.surfaces = [{ ...create_surface(project, { x: 0, y: 0, width: 16 / 9, height: 1 }, sequence.id), sourceUv: rect_to_quad({ x: 0, y: 0, width: 1, height: 1 }), outputTransform: whole }];
  // Stored aspect ratios keep 6 decimals, as a loaded project has them.
  const output = { ...create_output(project, "0:0:1920x1080"), transform: whole, aspectRatio: Number((16 / 9).toFixed(6)) };
  if (bake) {
    const signature = build_output_bake_signature({ ...project, output, renderEngine: "webview", renderQuality: "full", sequence });
    output.bake = { ...output.bake, enabled: true, status: "ready", path: bake.path, sequenceId: sequence.id, renderQuality: "full", signature };
  }
  project.outputs = [output];
  return project_document_text(project);
}

/** Two surfaces side by side on the canvas, showing the left 60 % and the right 60 % of one sequence. */
export function overlapping_surfaces_text(name: string): string {
  const sequence = create_default_sequence();
  const project: Project = { id: name, name, mediaItems: [sequence_media_item(sequence)], sequences: [sequence], surfaces: [], outputs: [], activeSequenceId: sequence.id };
  const half = 8 / 9;
  project.surfaces = [
    { ...create_surface(project, { x: 0, y: 0, width: half, height: 1 }, sequence.id), id: "left", name: "Left", sourceUv: rect_to_quad({ x: 0, y: 0, width: 0.6, height: 1 }) },
    { ...create_surface(project, { x: half, y: 0, width: half, height: 1 }, sequence.id), id: "right", name: "Right", sourceUv: rect_to_quad({ x: 0.4, y: 0, width: 0.6, height: 1 }) },
  ];
  project.outputs = [{ ...create_output(project), transform: rect_to_quad({ x: 0, y: 0, width: 16 / 9, height: 1 }) }];
  return project_document_text(project);
}

/**
 * A video on the one surface (sequence "Show"), and a second video in a
 * sequence on no surface ("Spare"), or, with `spareShown`, on a layer of the
 * shown sequence before the first one, from 8 s on.
 */
export function video_show_text(name: string, video: { path: string; duration: number; sourceIn?: number }, spare: { path: string }, spareShown = false): string {
  const show = { ...create_default_sequence(), id: "show", name: "Show", duration: 10 };
  const other = { ...create_default_sequence(), id: "spare", name: "Spare", duration: 10 };
  const whole = rect_to_quad({ x: 0, y: 0, width: 16 / 9, height: 1 });
  const item = (id: string, path: string, duration: number): FileMediaItem => ({
    id,
    type: "video",
    name: path.split("/").at(-1)!,
    path,
    duration,
    width: 960,
    height: 540,
    fps: 30,
    hasVideo: true,
    hasAudio: false,
    missing: false,
    nativeOptimizedKind: "none",
    nativeOptimizedStatus: "none",
    proxyStatus: "none",
    alphaProxyStatus: "none",
    editorProxyStatus: "none",
    editorAlphaProxyStatus: "none",
  });
  const clip = (id: string, mediaItemId: string, start: number, duration: number, sourceIn = 0): VideoClip => ({
    id,
    type: "video",
    name: id,
    start,
    duration,
    sourceIn,
    selected: false,
    transform: whole,
    opacity: 1,
    mediaItemId,
    volume: 1,
    muted: false,
  });
  const layer = (sequence: Sequence, clips: VideoClip[]) => ({ ...create_video_layer(sequence), clips });
  const sourceIn = video.sourceIn ?? 0;
  show.videoLayers = [layer(show, [clip("shown-clip", "video", 0, video.duration - sourceIn, sourceIn)])];
  if (spareShown) show.videoLayers.unshift(layer(show, [clip("spare-clip", "spare-video", 8, 2)]));
  else other.videoLayers = [layer(other, [clip("spare-clip", "spare-video", 0, 2)])];
  const project: Project = {
    id: name,
    name,
    mediaItems: [item("video", video.path, video.duration), item("spare-video", spare.path, 2), sequence_media_item(show), sequence_media_item(other)],
    sequences: [show, other],
    surfaces: [],
    outputs: [],
    activeSequenceId: show.id,
  };
  project.surfaces = [{ ...create_surface(project, { x: 0, y: 0, width: 16 / 9, height: 1 }, show.id), sourceUv: rect_to_quad({ x: 0, y: 0, width: 1, height: 1 }), outputTransform: whole }];
  project.outputs = [{ ...create_output(project, "0:0:1920x1080"), transform: whole, aspectRatio: Number((16 / 9).toFixed(6)) }];
  return project_document_text(project);
}
