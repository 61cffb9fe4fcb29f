// Store figures on projects of 200, 2,000 and 20,000 clips with a subscriber
// attached: every call of clip-drag previews, recorded edits, undo and redo
// timed on its own (mean, median, p99, slowest), and the memory held by 500
// undo entries. Prints the figures; asserts nothing.
import { create_default_sequence, create_video_layer } from "../../ui/project/factories";
import type { FileMediaItem, Project, VideoClip } from "../../ui/project/model";
import { create_initial_state } from "../../ui/project/state";
import { create_project_store } from "../../ui/project/store";
import { rect_to_quad } from "../../ui/preview/geometry";

const LAYERS = 20;
const SIZES = [200, 2000, 20000];

function media(): FileMediaItem {
  return {
    id: "media", type: "video", name: "clip.mp4", path: "/media/clip.mp4", duration: 600, width: 1920, height: 1080, fps: 30,
    hasVideo: true, hasAudio: true, nativeOptimizedKind: "none", objectUrl: "asset://clip", missing: false,
    nativeOptimizedStatus: "none", proxyStatus: "none", alphaProxyStatus: "none", editorProxyStatus: "none", editorAlphaProxyStatus: "none",
  };
}

function big_project(clipCount: number): Project {
  const sequence = create_default_sequence();
  const perLayer = clipCount / LAYERS;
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

// Each call is timed on its own, subscriber included, so one slow call shows.
function time(label: string, runs: number, fn: (i: number) => void): void {
  const samples: number[] = [];
  for (let i = 0; i < runs; i += 1) {
    const start = performance.now();
    fn(i);
    samples.push(performance.now() - start);
  }
  samples.sort((a, b) => a - b);
  const mean = samples.reduce((sum, v) => sum + v, 0) / runs;
  const at = (q: number) => samples[Math.min(runs - 1, Math.floor(q * runs))];
  console.log(`  ${label.padEnd(18)} mean ${mean.toFixed(3)} ms, median ${at(0.5).toFixed(3)}, p99 ${at(0.99).toFixed(3)}, slowest ${samples[runs - 1].toFixed(3)} (${runs} calls)`);
}

function heap(): number {
  (globalThis as { gc?: () => void }).gc?.();
  return process.memoryUsage().heapUsed;
}

for (const clipCount of SIZES) {
  const store = create_project_store(create_initial_state());
  store.loadProject(big_project(clipCount));
  // A subscriber that reads what a panel reads, as the editor's panels do on every change.
  let seen = 0;
  const unsubscribe = store.subscribe((state, previous) => {
    if (state.project !== previous.project) seen += state.project.sequences[0].videoLayers.length;
  });
  const perLayer = clipCount / LAYERS;
  const clip = (l: number, c: number) => `clip-${l % LAYERS}-${c % perLayer}`;
  console.log(`project: ${clipCount} clips on ${LAYERS} layers, one subscriber`);

  time("moveClipPreview", 500, (i) => store.moveClipPreview(clip(10, perLayer / 2), 150 + (i % 50) * 0.01, "Layer"));
  store.moveClip(clip(10, perLayer / 2), 151, 150, undefined, undefined);
  time("resizeClipPreview", 500, (i) => store.resizeClipPreview(clip(3, perLayer / 5), 60, 2 + (i % 40) * 0.01, 0));
  store.resizeClip(clip(3, perLayer / 5), 60, 2.2, 0, 60, 2.5, 0);

  const before = heap();
  time("setClipFade", 500, (i) => store.setClipFade(clip(i, Math.floor(i / LAYERS)), 0.1 + (i % 10) * 0.01, 0.2, 0.5, 0.5));
  const held = heap() - before;
  console.log(`  undo entries: ${store.getState().undoStack.length}, heap held by 500 entries: ${(held / 1024 / 1024).toFixed(2)} MiB` +
    ((globalThis as { gc?: unknown }).gc ? "" : " (run node with --expose-gc for a steadier figure)"));
  time("undo", 400, () => store.undo());
  time("redo", 400, () => store.redo());
  unsubscribe();
  if (seen === 0) console.log("  (the subscriber saw no change)");
}
