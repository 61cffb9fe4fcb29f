// Projects of many video clips on 20 layers for the project benchmarks: a
// show whose clips follow one another (one clip per layer at any time), or
// one whose clips all play at once.
import { create_default_sequence, create_video_layer } from "../../ui/project/factories";
import type { FileMediaItem, Project, VideoClip } from "../../ui/project/model";
import { rect_to_quad } from "../../ui/project/geometry";

export const BENCH_LAYERS = 20;

export interface BenchMedia {
  path: string;
  width: number;
  height: number;
}

function media({ path, width, height }: BenchMedia): FileMediaItem {
  return {
    id: "media", type: "video", name: "clip.mp4", path, duration: 600, width, height, fps: 30,
    hasVideo: true, hasAudio: true, nativeOptimizedKind: "none", objectUrl: "asset://clip", missing: false,
    nativeOptimizedStatus: "none", proxyStatus: "none", alphaProxyStatus: "none", editorProxyStatus: "none", editorAlphaProxyStatus: "none",
  };
}

/**
 * `clipCount` clips over 20 layers: one after another on each layer (3 s
 * apart, 2.5 s long), or with `allAtOnce` every clip from 0 to 10 s.
 */
export function big_project(clipCount: number, { allAtOnce = false, item = { path: "/media/clip.mp4", width: 1920, height: 1080 } }: { allAtOnce?: boolean; item?: BenchMedia } = {}): Project {
  const sequence = create_default_sequence();
  const perLayer = clipCount / BENCH_LAYERS;
  const layers = Array.from({ length: BENCH_LAYERS }, (_, l) => {
    const layer = create_video_layer(sequence);
    const clips: VideoClip[] = Array.from({ length: perLayer }, (_, c) => ({
      id: `clip-${l}-${c}`, type: "video", name: `Clip ${l}.${c}`, start: allAtOnce ? 0 : c * 3, duration: allAtOnce ? 10 : 2.5, sourceIn: 0, selected: false,
      transform: rect_to_quad({ x: 0, y: 0, width: 16 / 9, height: 1 }), opacity: 1, mediaItemId: "media", volume: 1, muted: false,
      fadeIn: 0.5, fadeOut: 0.5,
    }));
    return { ...layer, name: `Layer ${l + 1}`, clips };
  });
  return { id: "bench", name: "Bench", mediaItems: [media(item)], sequences: [{ ...sequence, videoLayers: layers }], surfaces: [], outputs: [], activeSequenceId: sequence.id };
}
