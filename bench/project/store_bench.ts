// Store figures on projects of 200, 2,000 and 20,000 clips with a subscriber
// attached: every call of clip-drag previews, recorded edits, undo and redo,
// and of the other actions a timeline edit makes (selection, playhead,
// split, trim, delete, paste, controls, a layer, a project load) timed on its
// own (mean, median, p99, slowest), the memory held by 500 undo entries, and
// the action slowest at the median. Prints the figures; asserts nothing.
import { create_initial_state } from "../../ui/project/state";
import { create_project_store } from "../../ui/project/store";
import { BENCH_LAYERS as LAYERS, big_project } from "./bench_projects";

const SIZES = [200, 2000, 20000];

// Each call is timed on its own, subscriber included, so one slow call shows.
// Answers the median.
function time(label: string, runs: number, fn: (i: number) => void): number {
  const samples: number[] = [];
  for (let i = 0; i < runs; i += 1) {
    const start = performance.now();
    fn(i);
    samples.push(performance.now() - start);
  }
  samples.sort((a, b) => a - b);
  const mean = samples.reduce((sum, v) => sum + v, 0) / runs;
  const at = (q: number) => samples[Math.min(runs - 1, Math.floor(q * runs))];
  console.log(`  ${label.padEnd(20)} mean ${mean.toFixed(3)} ms, median ${at(0.5).toFixed(3)}, p99 ${at(0.99).toFixed(3)}, slowest ${samples[runs - 1].toFixed(3)} (${runs} calls)`);
  return at(0.5);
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

  const medians: Record<string, number> = {};
  const timed = (label: string, runs: number, fn: (i: number) => void) => {
    medians[label] = time(label, runs, fn);
  };

  timed("moveClipPreview", 500, (i) => store.moveClipPreview(clip(10, perLayer / 2), 150 + (i % 50) * 0.01, "Layer"));
  store.moveClip(clip(10, perLayer / 2), 151, 150, undefined, undefined);
  timed("resizeClipPreview", 500, (i) => store.resizeClipPreview(clip(3, perLayer / 5), 60, 2 + (i % 40) * 0.01, 0));
  store.resizeClip(clip(3, perLayer / 5), 60, 2.2, 0, 60, 2.5, 0);

  const before = heap();
  timed("setClipFade", 500, (i) => store.setClipFade(clip(i, Math.floor(i / LAYERS)), 0.1 + (i % 10) * 0.01, 0.2, 0.5, 0.5));
  const held = heap() - before;
  console.log(`  undo entries: ${store.getState().undoStack.length}, heap held by 500 entries: ${(held / 1024 / 1024).toFixed(2)} MiB` +
    ((globalThis as { gc?: unknown }).gc ? "" : " (run node with --expose-gc for a steadier figure)"));
  timed("undo", 400, () => store.undo());
  timed("redo", 400, () => store.redo());

  // Clips of the middle of the show, each selected before its edit (not timed).
  const middle = (i: number) => clip(i, Math.floor(perLayer / 2) + Math.floor(i / LAYERS));
  const start_of = (i: number) => (Math.floor(perLayer / 2) + Math.floor(i / LAYERS)) * 3;
  const selected = (i: number) => store.select({ type: "visualClip", id: middle(i) });
  timed("select", 400, (i) => selected(i));
  timed("setCurrentTime", 400, (i) => store.setCurrentTime(start_of(i) + 1 + (i % 7) * 0.01));
  timed("togglePlayback", 400, () => store.togglePlayback());
  if (store.getState().isPlaying) store.togglePlayback();
  timed("moveClip", 200, (i) => store.moveClip(middle(i), start_of(i) + 0.25, start_of(i), undefined, undefined));
  timed("updateClipControls", 200, (i) => store.updateClipControls(middle(i), { opacity: 0.5 + (i % 5) * 0.1 }));
  // Each edit with its clip selected and the playhead `into` seconds into it (not timed).
  const untimed = (i: number, into: number, edit: () => void) => {
    selected(i);
    store.setCurrentTime(start_of(i) + into);
    const startedAt = performance.now();
    edit();
    return performance.now() - startedAt;
  };
  const each = (label: string, runs: number, into: number, edit: (i: number) => void) => {
    const samples = Array.from({ length: runs }, (_, i) => untimed(i, into, () => edit(i))).sort((a, b) => a - b);
    const mean = samples.reduce((sum, v) => sum + v, 0) / runs;
    console.log(`  ${label.padEnd(20)} mean ${mean.toFixed(3)} ms, median ${samples[Math.floor(runs / 2)]!.toFixed(3)}, p99 ${samples[Math.min(runs - 1, Math.floor(0.99 * runs))]!.toFixed(3)}, slowest ${samples[runs - 1]!.toFixed(3)} (${runs} calls)`);
    medians[label] = samples[Math.floor(runs / 2)]!;
  };
  // A clip lasts 2.5 s: the trim shortens it to 2 s, the split then cuts it at 1 s.
  each("trimSelectedClipEnd", 100, 2, () => store.trimSelectedClipEnd());
  each("splitSelectedClip", 100, 1, () => store.splitSelectedClip());
  each("copy and paste", 100, 1, () => {
    store.copySelected();
    store.pasteClipboard();
  });
  each("deleteSelected", 100, 1, () => store.deleteSelected());
  timed("addVideoLayer", 50, () => store.addVideoLayer());
  const loaded = store.getState().project;
  timed("loadProject", 5, () => store.loadProject(loaded));
  const [slowest, ms] = Object.entries(medians).sort((a, b) => b[1] - a[1])[0]!;
  console.log(`  slowest at the median: ${slowest}, ${ms.toFixed(3)} ms`);
  unsubscribe();
  if (seen === 0) console.log("  (the subscriber saw no change)");
}
