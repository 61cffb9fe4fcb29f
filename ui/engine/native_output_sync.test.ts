import { describe, expect, it, vi } from "vitest";
import type { Project } from "../project/model";
import type { NativeTimelineState } from "../project/native_timeline_state";
import { native_timeline_state_of_wire, project_with, sequence_with, video_clip, video_item } from "../project/test_fixtures";
import { create_native_output_sync, type NativeOutputSyncInputs } from "./native_output_sync";
import { eventually } from "../project/test_wait";

const hap = (id: string, extra = {}) => video_item(id, { nativeOptimizedStatus: "available", nativeOptimizedPath: `/cache/${id}.mov`, nativeOptimizedKind: "hap", ...extra });

// Clip a from 0 to 5 s (fading out over its last second), clip b from 5 to 10 s.
function show(): Project {
  const main = sequence_with("main", [[video_clip("a", "ma", 0, 5, { fadeOut: 1 }), video_clip("b", "mb", 5, 5)]]);
  return project_with([main], [hap("ma"), hap("mb")]);
}

// What a bake writes into the project at every frame.
const with_bake_progress = (project: Project): Project => ({
  ...project,
  outputs: project.outputs.map((output) => ({ ...output, bake: { ...output.bake, status: "pending", phase: "rendering", frameIndex: 12, progress: 0.2 } })),
});

const answered = () => new Promise((resolve) => setTimeout(resolve, 0));

function harness(project = show()) {
  let now = 0;
  const sent: NativeTimelineState[] = [];
  const issues: string[] = [];
  let fail: string | null = null;
  let held: Promise<void> | null = null;
  const invoke = vi.fn(async (_command: string, args: Record<string, unknown>) => {
    if (fail) throw new Error(fail);
    sent.push(native_timeline_state_of_wire(args.timelineState));
    if (held) await held;
    return null;
  });
  const sync = create_native_output_sync(invoke, (text) => issues.push(text), () => now);
  const base: NativeOutputSyncInputs = {
    project,
    sequence: project.sequences[0]!,
    time: 1,
    isPlaying: false,
    outputQuality: "full",
    playbackRate: 1,
    preference: "hap",
    nativeWebmAlphaEnabled: false,
  };
  return {
    sync,
    base,
    sent,
    issues,
    invoke,
    at: (ms: number) => void (now = ms),
    failWith: (message: string | null) => void (fail = message),
    /** Sends stay unanswered until the answer given is called. */
    holdAnswers: () => {
      let release!: () => void;
      held = new Promise((resolve) => (release = resolve));
      return () => {
        held = null;
        release();
      };
    },
  };
}

describe("the engine's state while the output windows render natively", () => {
  it("sends the active sequence at the windows' time and quality first, at once", () => {
    const { sync, base, sent } = harness();
    expect(sync.update({ ...base, outputQuality: "720p", isPlaying: true, playbackRate: 2 })).toBe("sync");
    expect(sent).toHaveLength(1);
    expect(sent[0]).toMatchObject({ currentTime: 1, isPlaying: true, playbackRate: 2, fallbackSequenceId: "main", renderHeight: 720 });
    expect(sent[0]!.clips.map((clip) => [clip.id, clip.path])).toEqual([["main:a", "/cache/ma.mov"]]);
  });

  // From a synced state at 1 s (paused) or playing from 1 s since 0 ms.
  it.each<[string, boolean, number, Partial<NativeOutputSyncInputs> | ((base: NativeOutputSyncInputs) => Partial<NativeOutputSyncInputs>), boolean]>([
    ["an edit of the project", false, 0, (base) => ({ project: { ...base.project, surfaces: [] } }), true],
    ["an edit of an output", true, 0, (base) => ({ project: { ...base.project, outputs: base.project.outputs.map((o) => ({ ...o, enabled: false })) } }), true],
    ["a running bake's progress record", true, 0, (base) => ({ project: with_bake_progress(base.project) }), false],
    ["another active sequence", true, 0, (base) => ({ sequence: { ...base.sequence } }), true],
    ["play", false, 0, { isPlaying: true }, true],
    ["pause", true, 500, { isPlaying: false, time: 1.5 }, true],
    ["another output quality", true, 0, { outputQuality: "360p" }, true],
    ["another rate", true, 0, { playbackRate: 0.5 }, true],
    ["another native source", false, 0, { preference: "webm" }, true],
    ["paused: a move of 2 ms", false, 0, { time: 1.002 }, true],
    ["paused: a move of half a millisecond", false, 0, { time: 1.0005 }, false],
    ["paused: the same time later", false, 3000, {}, false],
    // The engine keeps its clock on the editor's readings: they go out once a frame of 30 fps.
    ["playing: 10 ms later, on course", true, 10, { time: 1.01 }, false],
    ["playing: a frame of 30 fps later", true, 34, { time: 1.034 }, true],
    ["playing: a playhead write a little early", true, 31, { time: 1.031 }, true],
    ["playing: 2 s later", true, 2000, { time: 3 }, true],
    ["playing: a jump back of 0.3 s", true, 10, { time: 0.71 }, true],
    ["playing: a seek ahead", true, 10, { time: 3 }, true],
  ])("%s", async (_name, playing, ms, change, syncs) => {
    const { sync, base, sent, at } = harness();
    const start = { ...base, isPlaying: playing };
    sync.update(start);
    await answered();
    at(ms);
    const patch = typeof change === "function" ? change(start) : change;
    expect(sync.update({ ...start, ...patch })).toBe(syncs ? "sync" : null);
    expect(sent).toHaveLength(syncs ? 2 : 1);
  });

  it("while the engine has not taken the last reading, holds the next one back but never a change", async () => {
    const { sync, base, sent, at, holdAnswers } = harness();
    const release = holdAnswers();
    sync.update({ ...base, isPlaying: true });
    at(40);
    expect(sync.update({ ...base, isPlaying: true, time: 1.04 })).toBe(null);
    expect(sync.update({ ...base, isPlaying: true, time: 3 })).toBe("sync");
    release();
    await answered();
    at(80);
    expect(sync.update({ ...base, isPlaying: true, time: 3.04 })).toBe("sync");
    expect(sent.map((state) => state.currentTime)).toEqual([1, 3, 3.04]);
  });

  it("sends the clip that starts while playing, so the engine shows it", () => {
    const { sync, base, sent, at } = harness();
    sync.update({ ...base, time: 4.99, isPlaying: true });
    at(20);
    sync.update({ ...base, time: 5.01, isPlaying: true });
    expect(sent.at(-1)!.clips.map((clip) => clip.id)).toEqual(["main:b"]);
  });

  it("sends nothing while an alpha WebM clip falls back to the page, and catches up after it", () => {
    const main = sequence_with("main", [[video_clip("w", "mw", 0, 2)], [video_clip("v", "mv", 0, 10)]]);
    const project = project_with([main], [video_item("mw", { path: "/m/w.webm", hasAlpha: true, nativeOptimizedStatus: "available", nativeOptimizedPath: "/cache/mw.mov" }), hap("mv")]);
    const { sync, base, sent, at } = harness(project);
    expect(sync.update({ ...base, time: 1, isPlaying: true })).toBe("held");
    at(500);
    expect(sync.update({ ...base, time: 1.5, isPlaying: true, outputQuality: "720p" })).toBe("held");
    expect(sent).toHaveLength(0);
    // Switched on, the alpha WebM plays natively too.
    expect(sync.update({ ...base, time: 1.5, isPlaying: true, nativeWebmAlphaEnabled: true })).toBe("sync");
    at(1000);
    expect(sync.update({ ...base, time: 2, isPlaying: true })).toBe("sync");
    expect(sent.at(-1)!.clips.map((clip) => clip.id)).toEqual(["main:v"]);
  });

  it("shows a failed send as the native issue and sends again on the next change", async () => {
    const { sync, base, issues, failWith, sent } = harness();
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    failWith("native timeline update panicked");
    sync.update(base);
    await eventually(() => expect(issues).toEqual(["Native engine sync failed: native timeline update panicked"]));
    expect(logged).toHaveBeenCalledWith("Failed to sync timeline to native engine:", expect.any(Error));
    failWith(null);
    sync.update({ ...base, time: 2 });
    await eventually(() => expect(sent).toHaveLength(1));
    logged.mockRestore();
  });

  it("sends anew after a reset (the windows closed, or stopped rendering natively)", () => {
    const { sync, base, sent } = harness();
    sync.update(base);
    sync.update(base);
    sync.reset();
    sync.update(base);
    expect(sent).toHaveLength(2);
  });
});
