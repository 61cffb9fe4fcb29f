// A selected output whose bake is ready is shown on the stage as its baked
// video: one synthetic video clip at the output's rectangle, in place of the
// live composition.
import type { ActiveVisualClip } from "../project/active_clips";
import { unit_quad } from "../project/factories";
import type { FileMediaItem, Output, OutputBake, Sequence, VideoClip, VideoLayer } from "../project/model";
import { asset_url_of_path } from "../host/host";

const DEFAULT_BAKE_SIZE = { width: 1920, height: 1080 };

export function baked_stage_clip(output: Output, bake: OutputBake, path: string, sequence: Sequence, time: number): ActiveVisualClip {
  const width = bake.width ?? DEFAULT_BAKE_SIZE.width;
  const height = bake.height ?? DEFAULT_BAKE_SIZE.height;
  const mediaItem: FileMediaItem = {
    id: `baked-media-${output.id}`,
    type: "video",
    name: "Baked Video",
    path,
    objectUrl: asset_url_of_path(path),
    duration: sequence.duration,
    width,
    height,
    fps: sequence.fps,
    hasVideo: true,
    hasAudio: false,
    missing: false,
    nativeOptimizedKind: "none",
    nativeOptimizedStatus: "none",
    proxyStatus: "ready",
    alphaProxyStatus: "none",
    editorProxyStatus: "none",
    editorAlphaProxyStatus: "none",
  };
  const clip: VideoClip = {
    id: `baked-output-${output.id}`,
    type: "video",
    name: "Baked Output Video",
    start: 0,
    duration: sequence.duration,
    sourceIn: 0,
    selected: false,
    transform: output.transform,
    opacity: 1,
    mediaItemId: mediaItem.id,
    volume: 0,
    muted: true,
  };
  const layer: VideoLayer = { id: "baked-layer", name: "Baked Layer", enabled: true, locked: false, transform: unit_quad(), clips: [clip], audioClips: [] };
  return { clip, layer, clipTime: Math.max(0, Math.min(time, sequence.duration)), opacity: 1, transform: output.transform, mediaItem, sourceWidth: width, sourceHeight: height, parents: [] };
}
