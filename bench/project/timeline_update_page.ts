// The page side of the timeline update benchmark, bundled into the real
// program's page: one update_native_timeline as the editor sends it (the
// state built from the project, sent, read and applied by the engine),
// timed whole and by part, beside the same bytes crossing alone.
import { build_native_timeline_state, sync_native_timeline } from "../../ui/project/native_timeline";
import { native_timeline_state_wire } from "../../ui/project/native_timeline_wire";
import { invoke } from "../../ui/host/host";
import { big_project, type BenchMedia } from "./bench_projects";

export interface UpdateFigures {
  /** Clips in the state sent. */
  stateClips: number;
  /** Bytes of the request's JSON body. */
  bytes: number;
  buildMs: number;
  stringifyMs: number;
  /** sync_native_timeline: build, send, read and apply, answered. */
  updateMs: number;
  /** The same bytes as a raw request the host answers at once. */
  crossingMs: number;
}

// The page's clock counts whole milliseconds here: means over many runs, not medians.
function mean(values: number[]): number {
  return values.reduce((sum, value) => sum + value, 0) / Math.max(1, values.length);
}

// The editor sends at most 30 updates a second: each request goes to a host
// that has finished with the one before.
const settle = () => new Promise((resolve) => setTimeout(resolve, 40));

/** Means over `runs` updates of a project of `clipCount` clips, the playhead at 1 s. */
export async function measure_update(clipCount: number, allAtOnce: boolean, runs: number, item: BenchMedia): Promise<UpdateFigures> {
  const project = big_project(clipCount, { allAtOnce, item });
  const sequence = project.sequences[0]!;
  const time = 1;
  const options = { quality: "full" as const, rate: 1, preference: "webm" as const };
  const samples: Record<Exclude<keyof UpdateFigures, "stateClips" | "bytes">, number[]> = { buildMs: [], stringifyMs: [], updateMs: [], crossingMs: [] };
  let stateClips = 0;
  let body = new Uint8Array(0);
  // Two runs first, for the page's compiler and the engine's first decoders.
  for (let run = 0; run < runs + 2; run += 1) {
    const buildStarted = performance.now();
    const state = build_native_timeline_state(project, sequence, time, false, options);
    const built = performance.now();
    const text = JSON.stringify({ timelineState: native_timeline_state_wire(state) });
    const stringified = performance.now();
    stateClips = state.clips.length;
    body = new TextEncoder().encode(text);
    let failure: string | null = null;
    await settle();
    const updateStarted = performance.now();
    await sync_native_timeline(invoke, project, sequence, time, false, options, (message) => (failure = message));
    const updated = performance.now();
    if (failure) throw new Error(failure);
    // Raw bytes for a folder named by no header: refused before anything reads them.
    await settle();
    const crossingStarted = performance.now();
    await invoke("write_output_bake_raw_frame", body).catch(() => {});
    const crossed = performance.now();
    if (run < 2) continue;
    samples.buildMs.push(built - buildStarted);
    samples.stringifyMs.push(stringified - built);
    samples.updateMs.push(updated - updateStarted);
    samples.crossingMs.push(crossed - crossingStarted);
  }
  return {
    stateClips,
    bytes: body.length,
    buildMs: mean(samples.buildMs),
    stringifyMs: mean(samples.stringifyMs),
    updateMs: mean(samples.updateMs),
    crossingMs: mean(samples.crossingMs),
  };
}
