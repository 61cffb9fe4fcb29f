import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { create_output } from "../project/factories";
import type { NativeTimelineState } from "../project/native_timeline_state";
import type { DisplayInfo, OutputBake, Project } from "../project/model";
import { create_initial_state } from "../project/state";
import { create_project_store, type ProjectStore } from "../project/store";
import { project_with, sequence_with, video_clip, video_item } from "../project/test_fixtures";
import { TestHost, install_test_host } from "../host/test_host";
import { bake_frame_count, bake_frame_size } from "../bake_rules/bake_frames";
import { bake_frame_key, type BakeSlot } from "../bake_rules/bake_slot";
import { create_bake_workflow, type BakeEnvironment, type BakeWorkflow } from "./bake_workflow";
import { test_bake_environment } from "./test_fixtures";
import { eventually } from "../project/test_wait";

const FPS = 30;

// Two clips; the bake covers 1.0 s to 1.2 s of the all-surface range: 6 frames.
function two_clip_project(outputs = 1, hap = false): Project {
  const main = sequence_with("main", [[video_clip("a", "m1", 0, 1.1), video_clip("b", "m2", 1.1, 2)]], { fps: FPS });
  const extra = hap ? { nativeOptimizedPath: "/hap/x.mov", nativeOptimizedStatus: "available" as const, nativeOptimizedKind: "hap" as const } : {};
  let project = { ...project_with([main], [video_item("m1", extra), video_item("m2", extra)]), outputs: [] as Project["outputs"] };
  for (let n = 1; n <= outputs; n += 1) project = { ...project, outputs: [...project.outputs, { ...create_output(project), id: `out${n}` }] };
  return { ...project, allSurfaceInPoint: 1, allSurfaceOutPoint: 1.2 };
}

// A host that answers the bake commands as the native side does, keeping
// what each encoder received.
function bake_host(clock?: LayoutClock) {
  const host = new TestHost();
  const frames = new Map<string, number[]>();
  const running = new Set<string>();
  const log: Record<string, unknown>[] = [];
  const events: string[] = [];
  host
    .on("prepare_output_bake", (args) => {
      const { projectId, outputId } = args as Record<string, string>;
      const directory = `/bakes/${projectId}/${outputId}`;
      events.push(`prepare ${outputId}`);
      return { directory, path: `${directory}/output.mp4` };
    })
    .on("start_output_bake_encoder", (args) => {
      const { directory } = args as Record<string, string>;
      running.add(directory);
      frames.set(directory, []);
      return `${directory}/output.mp4`;
    })
    .on("write_output_bake_raw_frame", (args, options) => {
      if (clock) clock.t += clock.crossingMs;
      const directory = decodeURIComponent(options.headers!["x-output-bake-directory"]!);
      if (!running.has(directory)) throw "output bake encoder is not running";
      frames.get(directory)!.push((args as Uint8Array)[0]!);
      return null;
    })
    .on("finish_output_bake_encoder", (args) => {
      const { directory } = args as Record<string, string>;
      if (!running.delete(directory)) throw "output bake encoder is not running";
      events.push(`finish ${directory.split("/").pop()}`);
      return `${directory}/output.mp4`;
    })
    .on("cancel_output_bake_encoding", (args) => running.delete((args as Record<string, string>).directory))
    .on("append_output_bake_profile_log", (args) => {
      log.push(...((args as { entries: Record<string, unknown>[] }).entries));
      return `${(args as Record<string, string>).directory}/output-bake-profile.log`;
    });
  return { host, frames, running, log, events };
}

// A stand-in for the hidden output view: draws each slot's frame (the frame
// index in every pixel's red byte) and hands it over.
function fake_view(workflow: BakeWorkflow, seen: BakeSlot[], deliver: (slot: BakeSlot) => "canvas" | "none" | "hold" = () => "canvas") {
  return workflow.state.subscribe((state, previous) => {
    for (const slot of state.slots) {
      if (previous.slots.includes(slot)) continue;
      seen.push(slot);
      const answer = deliver(slot);
      if (answer === "hold") continue;
      const { width, height } = slot.size;
      const gl = {
        RGBA: 0x1908,
        UNSIGNED_BYTE: 0x1401,
        readPixels: (_x: number, _y: number, w: number, h: number, _f: number, _t: number, out: Uint8Array) => out.fill(slot.frameIndex, 0, w * h * 4),
      };
      const canvas = { width, height, getContext: (name: string) => (name === "webgl" ? gl : null) } as unknown as HTMLCanvasElement;
      const key = bake_frame_key(slot.videoSourceScope, slot.bakeFrameToken);
      setTimeout(() => workflow.deliver_bake_frame(slot.slotId, answer === "canvas" ? canvas : null, key), 0);
    }
  });
}

function environment(extra: Partial<BakeEnvironment> = {}): BakeEnvironment {
  const display: DisplayInfo = { id: "d1", name: "D", width: 64, height: 36, x: 0, y: 0, scaleFactor: 1, isPrimary: true };
  return test_bake_environment({ displays: () => [display], ...extra });
}

// The workflow's clock, moved on by each 4:2:0 pass and each frame crossing.
interface LayoutClock {
  t: number;
  passMs: number;
  crossingMs: number;
}

// A converter whose frames hold the RGBA frame's first byte + 100; after
// `working` conversions it has lost its context.
function fake_converter(clock: LayoutClock, working = Infinity) {
  let made = 0;
  return {
    convert: (rgba: Uint8Array, width: number, height: number) => {
      clock.t += clock.passMs;
      made += 1;
      return made > working ? null : new Uint8Array((width * height * 3) / 2).fill(rgba[0]! + 100);
    },
  };
}

function setup(project: Project, env: Partial<BakeEnvironment> = {}, clock?: LayoutClock) {
  const store: ProjectStore = create_project_store({ ...create_initial_state(), project: { ...project, outputs: project.outputs.map((o) => ({ ...o, displayId: "d1" })) } });
  const workflow = create_bake_workflow({ store, environment: environment(env), ...(clock ? { now: () => clock.t } : {}) });
  const bake = (id: string): OutputBake => store.getState().project.outputs.find((o) => o.id === id)!.bake;
  return { store, workflow, bake };
}

let restore = () => {};
beforeEach(() => localStorage.clear());
afterEach(() => restore());

describe("the script road", () => {
  it("captures every frame at its own time, two outputs at once, the third after one ends", async () => {
    const fake = bake_host();
    restore = install_test_host(fake.host);
    localStorage.setItem("qiro.outputBakeParallelism", "2");
    const { workflow, bake } = setup(two_clip_project(3));
    const seen: BakeSlot[] = [];
    fake_view(workflow, seen);

    await workflow.run_output_bake();

    expect(fake.events.slice(0, 2)).toEqual(["prepare out1", "prepare out2"]);
    expect(fake.events.indexOf("prepare out3")).toBeGreaterThan(fake.events.findIndex((e) => e.startsWith("finish")));
    for (const id of ["out1", "out2", "out3"]) {
      expect(fake.frames.get(`/bakes/project/${id}`)).toEqual([0, 1, 2, 3, 4, 5]);
      const times = seen.filter((slot) => slot.outputId === id).map((slot) => slot.bakeFrameToken.targetTime);
      expect(times).toEqual([0, 1, 2, 3, 4, 5].map((i) => 1 + i / FPS));
      expect(bake(id)).toMatchObject({ status: "ready", phase: "ready", path: `/bakes/project/${id}/output.mp4`, frameCount: 6, frameIndex: 6, renderEngine: "webview", width: 64, height: 36 });
      expect(bake(id).error).toBeUndefined();
    }
    expect(new Set(seen.map((slot) => slot.videoSourceScope)).size).toBe(3);
    expect(workflow.state.getState()).toEqual({ running: false, slots: [] });
    expect(fake.running.size).toBe(0);
  });

  it("a barrier that gives up fails its output with the frame's number; the next output still bakes", async () => {
    const fake = bake_host();
    restore = install_test_host(fake.host);
    const { workflow, bake } = setup(two_clip_project(2));
    fake_view(workflow, [], (slot) => (slot.outputId === "out1" && slot.frameIndex === 2 ? "none" : "canvas"));

    await workflow.run_output_bake();

    expect(bake("out1")).toMatchObject({ status: "failed", error: "Video bake frame barrier failed for output frame 3/6." });
    expect(fake.host.callsOf("cancel_output_bake_encoding").map((c) => c.args)).toEqual([{ directory: "/bakes/project/out1" }]);
    // The encoder of the failed output is not finished: what it holds is no video.
    expect(fake.host.callsOf("finish_output_bake_encoder").map((c) => c.args)).toEqual([{ directory: "/bakes/project/out2" }]);
    expect(bake("out2").status).toBe("ready");
  });

  // ffmpeg's log as its finishing answers it, after a frame it would not take or at the end.
  const FULL_DISK_LOG =
    "ffmpeg failed: Stream mapping:\n  Stream #0:0 -> #0:0 (rawvideo (native) -> h264 (libx264))\nav_interleaved_write_frame(): No space left on device\n" +
    "Error closing file /bakes/project/out1/output.mp4: No space left on device\nConversion failed!\n";
  it.each([
    ["a frame the encoder would not take", 3],
    ["an encoder that fails at its finishing", null],
  ])("%s fails with ffmpeg's own reason, read from its finishing", async (_, brokenFrame) => {
    const fake = bake_host();
    restore = install_test_host(fake.host);
    fake.host
      .on("write_output_bake_raw_frame", (args) => {
        if ((args as Uint8Array)[0] === brokenFrame) throw "failed to write output bake frame: Broken pipe (os error 32)";
        return null;
      })
      .on("finish_output_bake_encoder", () => {
        throw FULL_DISK_LOG;
      });
    const { workflow, bake } = setup(two_clip_project(1));
    fake_view(workflow, []);
    await workflow.run_output_bake();
    expect(bake("out1")).toMatchObject({
      status: "failed",
      error: "The video encoder stopped: Error closing file /bakes/project/out1/output.mp4: No space left on device",
    });
    expect(fake.host.calls.map((c) => c.command).filter((c) => /finish|cancel/.test(c))).toEqual(["finish_output_bake_encoder", "cancel_output_bake_encoding"]);
  });

  it("a cancel fails the waiting frame, kills the encoder, and still writes the profile log", async () => {
    const fake = bake_host();
    restore = install_test_host(fake.host);
    localStorage.setItem("outputBakeProfile", "1");
    const { workflow, bake } = setup(two_clip_project(2));
    fake_view(workflow, [], (slot) => {
      if (slot.frameIndex !== 3) return "canvas";
      setTimeout(() => workflow.cancel_output_bake(), 0);
      return "hold";
    });

    await workflow.run_output_bake();

    for (const id of ["out1", "out2"]) expect(bake(id)).toMatchObject({ status: "cancelled", phase: "cancelled" });
    expect(bake("out1").error).toBeUndefined();
    expect(fake.running.size).toBe(0);
    expect(fake.host.callsOf("prepare_output_bake")).toHaveLength(1);
    const events = fake.log.map((entry) => entry.event);
    expect(events).toEqual(["output-start", "encoder-started", "frame", "frame", "frame", "output-error"]);
    expect(fake.log.at(-1)).toMatchObject({ error: "Output bake cancelled.", outputId: "out1", sequenceId: "main" });
  });
});

// A bake host whose frame writes are noted in `steps` and held until
// released (at most `held` at once; any further one answers at once).
function held_writes(held = Infinity) {
  const fake = bake_host();
  restore = install_test_host(fake.host);
  const steps: string[] = [];
  const writes: Array<() => void> = [];
  fake.host.on("write_output_bake_raw_frame", (args) => {
    steps.push(`write ${(args as Uint8Array)[0]}`);
    if (writes.length >= held) return null;
    return new Promise((resolve) => writes.push(() => resolve(null)));
  });
  return { fake, steps, writes };
}

describe("the script road's delivery", () => {
  it("draws the next frames while earlier ones travel, two frames in flight, in order", async () => {
    const { steps, writes } = held_writes();
    const { workflow, bake } = setup(two_clip_project(1));
    fake_view(workflow, [], (slot) => {
      steps.push(`draw ${slot.frameIndex}`);
      return "canvas";
    });
    const done = workflow.run_output_bake();
    for (let frame = 0; frame < 6; frame += 1) {
      const sent = Math.min(frame + 2, 6);
      await eventually(() => expect(writes).toHaveLength(sent));
      // With two writes held, the frame after them is drawn and not sent.
      if (sent < 6) await eventually(() => expect(steps).toContain(`draw ${sent}`));
      await new Promise((resolve) => setTimeout(resolve, 5));
      expect(steps.filter((step) => step.startsWith("write"))).toHaveLength(sent);
      writes[frame]!();
    }
    await done;
    expect(steps).toEqual(["draw 0", "write 0", "draw 1", "write 1", "draw 2", "write 2", "draw 3", "write 3", "draw 4", "write 4", "draw 5", "write 5"]);
    expect(bake("out1")).toMatchObject({ status: "ready", frameIndex: 6 });
  });

  it("a cancel sends nothing more: the frames in flight land before the encoder is cancelled", async () => {
    // Two held in flight; a write after the cancel would be answered at once.
    const { fake, steps, writes } = held_writes(2);
    fake.host.on("cancel_output_bake_encoding", () => {
      steps.push("cancel encoder");
      return true;
    });
    const { workflow, bake } = setup(two_clip_project(1));
    fake_view(workflow, []);
    const done = workflow.run_output_bake();
    await eventually(() => expect(writes).toHaveLength(2));
    await new Promise((resolve) => setTimeout(resolve, 5));
    workflow.cancel_output_bake();
    await new Promise((resolve) => setTimeout(resolve, 5));
    steps.push("landed");
    for (const release of writes) release();
    await done;
    // Frame 2 was drawn and waited for a place: it never left. The cancel
    // kills the encoder at once; the cleanup's own call waits for the frames in flight.
    expect(steps).toEqual(["write 0", "write 1", "cancel encoder", "landed", "cancel encoder"]);
    expect(bake("out1")).toMatchObject({ status: "cancelled" });
  });

  it.each([
    // An RGBA frame of 64 x 36 crosses in 10 ms: the 4:2:0 frame saves 5/8 of that.
    ["a pass cheaper than the crossing it saves", 2, 36, "yuv420p", [100, 101, 102, 103, 104, 105]],
    ["a pass dearer than the crossing it saves", 7, 36, "rgba", [0, 1, 2, 3, 4, 5]],
    ["a frame too short for the pass", 0, 10, "rgba", [0, 1, 2, 3, 4, 5]],
  ])("sends RGBA or the converter's 4:2:0 frames: %s", async (_, passMs, height, layout, frames) => {
    const clock = { t: 0, passMs, crossingMs: 10 };
    const fake = bake_host(clock);
    restore = install_test_host(fake.host);
    const display: DisplayInfo = { id: "d1", name: "D", width: 64, height, x: 0, y: 0, scaleFactor: 1, isPrimary: true };
    localStorage.setItem("outputBakeProfile", "1");
    const { workflow, bake } = setup(two_clip_project(1), { frameConverter: () => fake_converter(clock), displays: () => [display] }, clock);
    fake_view(workflow, []);
    await workflow.run_output_bake();
    const started = fake.host.callsOf("start_output_bake_encoder")[0]!.args as Record<string, unknown>;
    expect(started.pixelFormat).toBe(layout === "yuv420p" ? "yuv420p" : undefined);
    expect(fake.frames.get("/bakes/project/out1")).toEqual(frames);
    expect(bake("out1").status).toBe("ready");
    // The choice and its two timings are in the profile log (none where the pass could not run).
    const entry = fake.log.find((e) => e.event === "encoder-started")!;
    if (height >= 12) expect(entry).toMatchObject({ pixelFormat: layout, passMs, crossingMs: 10 });
    else expect(entry).not.toHaveProperty("pixelFormat");
  });

  it("a converter that lost its context fails the output with text and cancels its encoder", async () => {
    const clock = { t: 0, passMs: 0, crossingMs: 10 };
    const fake = bake_host(clock);
    restore = install_test_host(fake.host);
    // It works for the timing at the start, then never again.
    const { workflow, bake } = setup(two_clip_project(1), { frameConverter: () => fake_converter(clock, 2) }, clock);
    fake_view(workflow, []);
    await workflow.run_output_bake();
    expect(bake("out1")).toMatchObject({ status: "failed", error: "Output bake frame conversion stopped: the graphics context was lost." });
    expect(fake.running.size).toBe(0);
  });
});

describe("the native road", () => {
  const native_host = () => {
    const fake = bake_host();
    const states: NativeTimelineState[] = [];
    const order: string[] = [];
    fake.host
      .on("start_native_output_bake", (args) => {
        order.push(`start ${(args as { request: { outputId: string } }).request.outputId}`);
        return "/out.mp4";
      })
      .on("render_native_output_bake_frame", (args) => {
        states.push((args as { timelineState: NativeTimelineState }).timelineState);
        return null;
      })
      .on("finish_native_output_bake", (args) => {
        order.push("finish");
        return `${(args as { directory: string }).directory}/output.mp4`;
      });
    return { ...fake, states, order };
  };

  it("bakes one output after another with each frame's own timeline state", async () => {
    const fake = native_host();
    restore = install_test_host(fake.host);
    localStorage.setItem("qiro.outputBakeParallelism", "2");
    const { workflow, bake } = setup(two_clip_project(2, true), { engineOn: () => true });

    await workflow.run_output_bake();

    expect(fake.order).toEqual(["start out1", "finish", "start out2", "finish"]);
    const first = fake.states.slice(0, 6);
    expect(first.map((s) => [s.bakeFrameIndex, s.bakeTargetTime, s.currentTime, s.bakeMode])).toEqual(
      [0, 1, 2, 3, 4, 5].map((i) => [i, 1 + i / FPS, 1 + i / FPS, true]),
    );
    // clip a ends at 1.1 s: frames from 1.1 s on show clip b only
    expect(first.map((s) => s.clips.map((c) => c.id).join(","))).toEqual(["main:a", "main:a", "main:a", "main:b", "main:b", "main:b"]);
    expect(bake("out1")).toMatchObject({ status: "ready", renderEngine: "native", path: "/bakes/project/out1/output.mp4" });
    expect(fake.host.callsOf("start_output_bake_encoder")).toHaveLength(0);
  });

  it("a frame the encoder would not take fails with ffmpeg's own reason", async () => {
    const fake = native_host();
    fake.host
      .on("render_native_output_bake_frame", (args) => {
        if ((args as { frameIndex: number }).frameIndex === 2) throw "failed to write native output bake frame: Broken pipe (os error 32)";
        return null;
      })
      .on("finish_native_output_bake", () => {
        throw "ffmpeg failed: Input #0, rawvideo, from 'pipe:0':\n/bakes/project/out1/output.mp4: Read-only file system\n";
      });
    restore = install_test_host(fake.host);
    const { workflow, bake } = setup(two_clip_project(1, true), { engineOn: () => true });
    await workflow.run_output_bake();
    expect(bake("out1")).toMatchObject({ status: "failed", error: "The video encoder stopped: /bakes/project/out1/output.mp4: Read-only file system" });
    expect(fake.host.callsOf("cancel_output_bake_encoding")).toHaveLength(1);
  });

  it("a host without native bakes fails each output with its answer as text", async () => {
    const fake = bake_host();
    fake.host.on("start_native_output_bake", () => {
      throw "start_native_output_bake is not available in this build";
    });
    restore = install_test_host(fake.host);
    const { workflow, bake } = setup(two_clip_project(2, true), { engineOn: () => true });

    await workflow.run_output_bake();

    for (const id of ["out1", "out2"]) expect(bake(id)).toMatchObject({ status: "failed", error: "start_native_output_bake is not available in this build" });
  });
});

describe("whole-bake checks and progress", () => {
  it.each<[string, (p: Project) => Project, Partial<BakeEnvironment>, boolean, string]>([
    ["no active sequence", (p) => ({ ...p, activeSequenceId: undefined }), {}, true, "No active sequence is available to bake."],
    ["no desktop runtime", (p) => p, {}, false, "Output bake requires the QIRO desktop runtime."],
    ["no ffmpeg", (p) => p, { ffmpegFound: () => false }, true, "Output bake requires ffmpeg."],
    ["no enabled surface", (p) => ({ ...p, surfaces: p.surfaces.map((s) => ({ ...s, enabled: false })) }), {}, true, "Output bake requires at least one enabled surface."],
    ["no view to draw script frames", (p) => p, { slotViewAvailable: () => false }, true, "Output bake frame capture is not available."],
  ])("%s fails every output", async (_, edit, env, withHost, message) => {
    const fake = bake_host();
    if (withHost) restore = install_test_host(fake.host);
    const { workflow, bake } = setup(edit(two_clip_project(2)), env);
    await workflow.run_output_bake();
    for (const id of ["out1", "out2"]) expect(bake(id)).toMatchObject({ status: "failed", phase: "failed", error: message });
    expect(workflow.state.getState().running).toBe(false);
  });

  it("an encoder progress event shows the frames encoded", async () => {
    const fake = bake_host();
    restore = install_test_host(fake.host);
    const { workflow, store, bake } = setup(two_clip_project(1));
    const unlisten = await workflow.listen_bake_progress();
    store.setOutputBake("out1", { enabled: true, status: "pending", phase: "rendering", frameCount: 90, fps: 30, frameIndex: 60, path: "/p.mp4" });
    fake.host.emit("output-bake-progress", { outputId: "out1", directory: "/x", outTimeMs: 1500000 });
    expect(bake("out1")).toMatchObject({ phase: "encoding", frameIndex: 45, progress: 0.5, path: "/p.mp4" });
    store.setOutputBake("out1", { enabled: true, status: "ready", frameCount: 90, fps: 30 });
    fake.host.emit("output-bake-progress", { outputId: "out1", directory: "/x", outTimeMs: 3000000 });
    expect(bake("out1").phase).toBeUndefined();
    unlisten();
  });
});

describe("frames of a bake", () => {
  it.each([
    [2, 30, 60],
    [0.01, 30, 1],
    [2.0000000001, 30, 60],
    [2.01, 30, 61],
    [1 / 3, 29.97, 10],
  ])("%f s at %f fps is %i frames", (duration, fps, frames) => {
    expect(bake_frame_count(duration, fps)).toBe(frames);
  });

  it("bakes at the display's size, else at the sequence height and the output's aspect, with even sides", () => {
    const sequence = sequence_with("s", [[]], { width: 1920, height: 1080 });
    const output = { ...create_output({ outputs: [] }), aspectRatio: 2 };
    const display: DisplayInfo = { id: "d", name: "D", width: 1920, height: 1080, x: 0, y: 0, scaleFactor: 1, isPrimary: true };
    expect(bake_frame_size({ ...output, displayId: "d" }, [display], sequence)).toEqual({ width: 1920, height: 1080 });
    expect(bake_frame_size(output, [display], sequence)).toEqual({ width: 2160, height: 1080 });
    expect(bake_frame_size({ ...output, aspectRatio: 1.3325 }, [], sequence)).toEqual({ width: 1438, height: 1080 });
    expect(bake_frame_size({ ...output, aspectRatio: 1.3333 }, [], sequence)).toEqual({ width: 1440, height: 1080 });
    expect(bake_frame_size({ ...output, aspectRatio: 0 }, [], sequence)).toEqual({ width: 1920, height: 1080 });
  });
});
