// Store figures on a large project: time per clip-drag preview, per undo, and
// the memory held by 500 undo entries. Prints the figures; asserts nothing.
import { create_default_sequence, create_video_layer } from "../../ui/project/factories";
import type { FileMediaItem, Project, VideoClip } from "../../ui/project/model";
import { create_initial_state } from "../../ui/project/state";
import { create_project_store } from "../../ui/project/store";
import { rect_to_quad } from "../../ui/preview/geometry";

const LAYERS = 20;
const CLIPS = 2000;

function media(): FileMediaItem {
  return {
    id: "media", type: "video", name: "clip.mp4", path: "/media/clip.mp4", duration: 600, width: 1920, height: 1080, fps: 30,
    hasVideo: true, hasAudio: true, nativeOptimizedKind: "none", objectUrl: "asset://clip", missing: false,
    nativeOptimizedStatus: "none", proxyStatus: "none", alphaProxyStatus: "none", editorProxyStatus: "none", editorAlphaProxyStatus: "none",
  };
}

function big_project(): Project {
  const sequence = create_default_sequence();
  const perLayer = CLIPS / LAYERS;
  const layers = Array.from({ length: LAYERS }, (_, l) => {
    const layer = create_video_layer(sequence);
    const clips: VideoClip[] = Array.from({ length: perLayer }, (_, c) => ({
      id: `clip-${l}-${c}`, type: "video", name: `Clip ${l}.${c}`, start: c * 3, duration: 2.5, sourceIn: 0, selected: false,
      transform: rect_to_quad({ x: 0, y: 0, width: 16 / 9, height: 1 }), opacity: 1, mediaItemId: "media", volume: 1, muted: false,
      fadeIn: 0.5, fadeOut: 0.5,
    }));
    return { ...layer, name: `Layer ${l + 1}`, clips };
  });
  return { id: "bench", name: "Bench", mediaItems: [media()], sequences: [{ ...sequence, videoLayers: layers }], surfaces: [], outputs: [], activeSequenceId: sequence.id };
}

function time(label: string, runs: number, fn: (i: number) => void): void {
  const start = performance.now();
  for (let i = 0; i < runs; i += 1) fn(i);
  const total = performance.now() - start;
  console.log(`${label}: ${(total / runs).toFixed(3)} ms per call (${runs} calls)`);
}

function heap(): number {
  (globalThis as { gc?: () => void }).gc?.();
  return process.memoryUsage().heapUsed;
}

const store = create_project_store(create_initial_state());
store.loadProject(big_project());
console.log(`project: ${CLIPS} clips on ${LAYERS} layers`);

time("moveClipPreview", 500, (i) => store.moveClipPreview("clip-10-50", 150 + (i % 50) * 0.01, "Layer"));
store.moveClip("clip-10-50", 151, 150, undefined, undefined);
time("resizeClipPreview", 500, (i) => store.resizeClipPreview("clip-3-20", 60, 2 + (i % 40) * 0.01, 0));
store.resizeClip("clip-3-20", 60, 2.2, 0, 60, 2.5, 0);

const before = heap();
for (let i = 0; i < 500; i += 1) {
  store.setClipFade(`clip-${i % LAYERS}-${Math.floor(i / LAYERS)}`, 0.1 + (i % 10) * 0.01, 0.2, 0.5, 0.5);
}
const held = heap() - before;
console.log(`undo entries: ${store.getState().undoStack.length}, heap held by 500 entries: ${(held / 1024 / 1024).toFixed(2)} MiB` +
  ((globalThis as { gc?: unknown }).gc ? "" : " (run node with --expose-gc for a steadier figure)"));
time("undo", 400, () => store.undo());
time("redo", 400, () => store.redo());
