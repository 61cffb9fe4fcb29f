import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FileMediaItem, Project } from "../project/model";
import { create_project_store, type ProjectStore } from "../project/store";
import { create_initial_state } from "../project/state";
import { native_timeline_state_of_wire, project_with, sequence_with, video_clip, video_item } from "../project/test_fixtures";
import { TestHost, install_test_host } from "../host/test_host";
import { create_editor_transport, type EditorTransport } from "./editor_transport";
import { create_native_engine_controller, type NativeEngineController } from "./native_engine_controller";
import { editor_timeline_sequence } from "../project/play_range";
import { active_sequence } from "../project/selection";
import { invoke } from "../host/host";
import { create_native_output_sync } from "./native_output_sync";

const GB = 2 ** 30;

let host: TestHost;
let uninstall: () => void;
let store: ProjectStore;
let transport: EditorTransport;
let engine: NativeEngineController;
let errors: ReturnType<typeof vi.spyOn>;

const hap = (id: string): FileMediaItem => video_item(id, { nativeOptimizedStatus: "available", nativeOptimizedPath: `/cache/${id}.mov`, nativeOptimizedKind: "hap" });

function default_project(items: FileMediaItem[] = [hap("a")]): Project {
  return project_with([sequence_with("s", [[video_clip("c", items[0]?.id ?? "a", 0, 10)]])], items);
}

function setup(project: Project = default_project(), options: { ramGb?: number } = {}) {
  host = new TestHost()
    .on("init_native_renderer", () => null)
    .on("close_native_renderer", () => null)
    .on("pause_native_renderer", () => null)
    .on("resume_native_renderer", () => null)
    .on("shutdown_native_engine", () => null)
    .on("update_native_timeline", () => null)
    .on("set_decoder_cache_budget_bytes", () => null)
    .on("get_system_ram_bytes", () => (options.ramGb ?? 16) * GB)
    .on("get_native_diagnostics", () => ({ diagnosticsLockContended: false, isPlaying: false, timelineUpdates: 0, cacheRanges: [] }));
  uninstall = install_test_host(host);
  store = create_project_store(create_initial_state(project));
  transport = create_editor_transport(store);
  transport.start();
  engine = create_native_engine_controller(store, transport);
  engine.start();
}

const show_timeline = () => engine.setView({ timeline: editor_timeline_sequence(store.getState()), previewQuality: "360p" });
const updates = () => host.callsOf("update_native_timeline").map((call) => native_timeline_state_of_wire((call.args as { timelineState: unknown }).timelineState));
const labels_of = (command: string) => host.callsOf(command).map((call) => (call.args as { windowLabel: string }).windowLabel);
const flush = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "requestAnimationFrame", "cancelAnimationFrame", "performance", "Date"] });
  localStorage.clear();
  errors = vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  engine.stop();
  transport.stop();
  uninstall();
  errors.mockRestore();
  vi.useRealTimers();
});

describe("engine start and the decoder cache budget", () => {
  it.each([
    [16, "1"],
    [64, "2"],
    [4, "0.5"],
  ])("starts the engine without a window and sends the budget for %i GiB of RAM", async (ramGb, stored) => {
    setup(default_project(), { ramGb });
    engine.runStartup();
    await flush();
    expect(labels_of("init_native_renderer")).toEqual([""]);
    expect(localStorage.getItem("qiro.decoderCacheGb")).toBe(stored);
    const sent = host.callsOf("set_decoder_cache_budget_bytes").map((call) => call.args);
    expect(sent.length).toBeGreaterThanOrEqual(1);
    for (const args of sent) expect(args).toEqual({ budgetBytes: Math.trunc(Number(stored) * GB) });
    expect(engine.getState()).toMatchObject({ systemRamGb: ramGb, cacheGb: Number(stored) });
  });

  it("sends the budget again once the engine shows it exists", async () => {
    setup();
    engine.runStartup();
    show_timeline();
    await flush();
    const before = host.callsOf("set_decoder_cache_budget_bytes").length;
    host.on("get_native_diagnostics", () => ({ diagnosticsLockContended: false, timelineUpdates: 1, cacheRanges: [] }));
    await vi.advanceTimersByTimeAsync(250);
    expect(host.callsOf("set_decoder_cache_budget_bytes").length).toBe(before + 1);
    await vi.advanceTimersByTimeAsync(1000);
    expect(host.callsOf("set_decoder_cache_budget_bytes").length).toBe(before + 1);
  });

  it("shows a failed start as the native issue", async () => {
    setup();
    host.on("init_native_renderer", () => {
      throw new Error("failed to request adapter");
    });
    engine.runStartup();
    await flush();
    expect(engine.getState().issue).toBe("Native engine init failed: failed to request adapter");
    expect(errors).toHaveBeenCalledWith("Failed to init native preview engine:", expect.any(Error));
  });

  it("leaves the engine alone while the switch is off", async () => {
    localStorage.setItem("qiro.useNativeEngine", "0");
    setup();
    engine.runStartup();
    show_timeline();
    await vi.advanceTimersByTimeAsync(1000);
    expect(host.callsOf("init_native_renderer")).toEqual([]);
    expect(host.callsOf("update_native_timeline")).toEqual([]);
    expect(host.callsOf("get_native_diagnostics")).toEqual([]);
  });
});

describe("timeline updates and decoded ranges", () => {
  it("sends a state whenever what the engine shows changes, not playing while scrubbing", async () => {
    setup();
    show_timeline();
    store.setCurrentTime(2);
    store.setCurrentTime(2);
    transport.setScrubbing(true);
    transport.setPlaybackRate(2);
    await flush();
    const sent = updates();
    expect(sent.map((s) => [s.currentTime, s.isPlaying, s.playbackRate])).toEqual([
      [0, false, 1],
      [2, false, 1],
      [2, false, 2],
    ]);
    expect(sent[0]!.fallbackSequenceId).toBe("all-surface-sequences");
    expect(sent[0]!.renderHeight).toBe(360);
    store.togglePlayback();
    await flush();
    expect(updates().at(-1)!.isPlaying).toBe(false);
    transport.setScrubbing(false);
    await flush();
    expect(updates().at(-1)!.isPlaying).toBe(true);
  });

  it("sends nothing for a running bake's progress record, which the engine never reads", async () => {
    setup();
    show_timeline();
    await flush();
    const outputId = store.getState().project.outputs[0]!.id;
    // The frame builds the all-surface timeline anew for every new project.
    for (const frameIndex of [1, 2, 3]) {
      store.setOutputBake(outputId, { enabled: true, status: "pending", phase: "rendering", frameIndex, frameCount: 60, progress: frameIndex / 60 });
      show_timeline();
    }
    await flush();
    expect(updates()).toHaveLength(1);
    store.setState((state) => ({ ...state, project: { ...state.project, outputs: state.project.outputs.map((o) => ({ ...o, enabled: false })) } }));
    show_timeline();
    await flush();
    expect(updates().length).toBeGreaterThan(1);
  });

  it("sends nothing and polls nothing without a timeline sequence", async () => {
    setup(project_with([sequence_with("s", [[]])], [], false));
    show_timeline();
    expect(editor_timeline_sequence(store.getState())).toBeNull();
    store.setCurrentTime(3);
    await vi.advanceTimersByTimeAsync(1000);
    expect(host.callsOf("update_native_timeline")).toEqual([]);
    expect(host.callsOf("get_native_diagnostics")).toEqual([]);
  });

  it("polls every 250 ms, skips contended answers and stops when switched off", async () => {
    setup();
    const ready = [{ clipId: "a", startMs: 0, endMs: 500, status: "ready" }];
    let answer: unknown = { diagnosticsLockContended: false, cacheRanges: ready };
    host.on("get_native_diagnostics", () => answer);
    show_timeline();
    await flush();
    expect(host.callsOf("get_native_diagnostics")).toHaveLength(1);
    expect(engine.getState().cacheRanges).toEqual(ready);
    answer = { diagnosticsLockContended: true, cacheRanges: [] };
    await vi.advanceTimersByTimeAsync(250);
    expect(engine.getState().cacheRanges).toEqual(ready);
    host.on("get_native_diagnostics", () => Promise.reject("engine gone"));
    await vi.advanceTimersByTimeAsync(250);
    expect(host.callsOf("get_native_diagnostics")).toHaveLength(3);
    expect(engine.getState().cacheRanges).toEqual(ready);
    await engine.setNativeEngineEnabled(false);
    expect(engine.getState().cacheRanges).toEqual([]);
    await vi.advanceTimersByTimeAsync(1000);
    expect(host.callsOf("get_native_diagnostics")).toHaveLength(3);
  });

  it("keeps the clips the engine names, drops malformed entries, and forgets them when polling stops", async () => {
    setup();
    const notice = { clipId: "seq:clip-1", kind: "tooLarge", detail: "65535 x 65535 is beyond the device's texture limit of 16384" };
    host.on("get_native_diagnostics", () => ({
      diagnosticsLockContended: false,
      cacheRanges: [],
      clipNotices: [notice, null, { clipId: 3, kind: "tooLarge" }, { clipId: "x", kind: "somethingElse" }, { ...notice, clipId: "all:seq:clip-1" }],
    }));
    show_timeline();
    await flush();
    expect(engine.getState().clipNotices).toEqual([notice]);
    const seen = engine.getState().clipNotices;
    await vi.advanceTimersByTimeAsync(250);
    expect(engine.getState().clipNotices).toBe(seen);
    await engine.setNativeEngineEnabled(false);
    expect(engine.getState().clipNotices).toEqual([]);
  });

  it("hands the engine to the output windows' stream while they render natively, and takes it back", async () => {
    setup();
    show_timeline();
    await flush();
    // The windows' stream as the editor's output hook drives it: the active sequence at the output quality.
    const windows = create_native_output_sync((command, args) => invoke(command, args), (text) => engine.reportIssue(text));
    const follow_windows = () => {
      const { project, currentTime, isPlaying } = store.getState();
      if (!engine.outputsRenderNatively()) return windows.reset();
      windows.update({ project, sequence: active_sequence(project)!, time: currentTime, isPlaying, outputQuality: "720p", playbackRate: transport.getState().playbackRate, preference: "hap", nativeWebmAlphaEnabled: false });
    };
    store.subscribe(follow_windows);
    transport.subscribe(follow_windows);
    const before = updates().length;
    engine.setOutputWindowLabels(["projection-output-1"]);
    follow_windows();
    expect(engine.outputsRenderNatively()).toBe(true);
    store.setCurrentTime(4);
    transport.setPlaybackRate(1.5);
    await flush();
    const whileOpen = updates().slice(before);
    expect(whileOpen.map((s) => [s.currentTime, s.playbackRate, s.fallbackSequenceId, s.renderHeight])).toEqual([
      [0, 1, "s", 720],
      [4, 1, "s", 720],
      [4, 1.5, "s", 720],
    ]);
    engine.setOutputWindowLabels([]);
    follow_windows();
    await flush();
    expect(updates().at(-1)).toMatchObject({ currentTime: 4, playbackRate: 1.5, fallbackSequenceId: "all-surface-sequences", renderHeight: 360 });
  });
});

describe("the switch and the output windows' renderers", () => {
  it("turning off with windows open shuts the engine down and closes each renderer", async () => {
    setup();
    engine.setOutputWindowLabels(["projection-output-1", "projection-output-2"]);
    await flush();
    expect(labels_of("init_native_renderer")).toEqual(["projection-output-1", "projection-output-2"]);
    engine.reportIssue("Native engine sync failed: x");
    await engine.setNativeEngineEnabled(false);
    await flush();
    expect(host.callsOf("shutdown_native_engine")).toHaveLength(1);
    expect(labels_of("close_native_renderer")).toEqual(["projection-output-1", "projection-output-2"]);
    expect(localStorage.getItem("qiro.useNativeEngine")).toBe("0");
    expect(engine.getState()).toMatchObject({ enabled: false, issue: null });

    await engine.setNativeEngineEnabled(true);
    await flush();
    expect(labels_of("init_native_renderer")).toEqual(["projection-output-1", "projection-output-2", "", "projection-output-1", "projection-output-2"]);
  });

  it("a newer eligibility change stops an older walk", async () => {
    setup();
    let finishFirst: () => void = () => {};
    host.on("init_native_renderer", (args) =>
      (args as { windowLabel: string }).windowLabel === "w1" ? new Promise<null>((resolve) => (finishFirst = () => resolve(null))) : null,
    );
    engine.setOutputWindowLabels(["w1", "w2", "w3"]);
    await flush();
    expect(labels_of("init_native_renderer")).toEqual(["w1"]);
    // A video without a HAP version makes the windows render in the page.
    store.setState((state) => ({ ...state, project: { ...state.project, mediaItems: [video_item("a"), ...state.project.mediaItems.slice(1)] } }));
    await flush();
    expect(labels_of("close_native_renderer")).toEqual(["w1", "w2", "w3"]);
    finishFirst();
    await flush();
    expect(labels_of("init_native_renderer")).toEqual(["w1"]);
  });

  it("pauses the renderer of a window that plays its bake and resumes it, never dropping it, once the bake is stale", async () => {
    setup();
    show_timeline();
    engine.setOutputWindowLabels(["w1", "w2"]);
    await flush();
    expect(labels_of("init_native_renderer").slice(-2)).toEqual(["w1", "w2"]);
    expect(engine.outputsRenderNatively()).toBe(true);
    engine.setBakedOutputWindows(["w1"]);
    await flush();
    expect(labels_of("pause_native_renderer")).toEqual(["w1"]);
    expect(engine.outputsRenderNatively()).toBe(true);
    // Both play their bakes: the editor's own timeline drives the engine again.
    const before = updates().length;
    engine.setBakedOutputWindows(["w1", "w2"]);
    await flush();
    expect(labels_of("pause_native_renderer")).toEqual(["w1", "w1", "w2"]);
    expect(engine.outputsRenderNatively()).toBe(false);
    expect(updates()).toHaveLength(before + 1);
    engine.setBakedOutputWindows([]);
    await flush();
    expect(labels_of("resume_native_renderer").slice(-2)).toEqual(["w1", "w2"]);
    expect(engine.outputsRenderNatively()).toBe(true);
    // A renderer closed and made again would leave the window black meanwhile.
    expect(labels_of("close_native_renderer")).toEqual([]);
    // Each pause or resume is asked before the init, so a renderer made meanwhile starts as asked.
    const order = host.calls.filter((call) => call.command !== "update_native_timeline" && call.command !== "get_native_diagnostics").map((call) => call.command);
    expect(order.slice(-4)).toEqual(["resume_native_renderer", "init_native_renderer", "resume_native_renderer", "init_native_renderer"]);
  });

  it("shows a failed pause as the native issue and still keeps the window's renderer", async () => {
    setup();
    host.on("pause_native_renderer", () => {
      throw "no engine";
    });
    engine.setOutputWindowLabels(["w1"]);
    await flush();
    engine.setBakedOutputWindows(["w1"]);
    await flush();
    expect(engine.getState().issue).toBe("Native engine pause failed: no engine");
    expect(labels_of("init_native_renderer")).toEqual(["w1", "w1"]);
  });

  it("shows a failed renderer close as the native issue and goes on with the next window", async () => {
    setup(default_project([video_item("a")]));
    host.on("close_native_renderer", (args) => {
      if ((args as { windowLabel: string }).windowLabel === "w1") throw "native renderer close task failed: gone";
      return null;
    });
    engine.setOutputWindowLabels(["w1", "w2"]);
    await flush();
    expect(labels_of("close_native_renderer")).toEqual(["w1", "w2"]);
    expect(engine.getState().issue).toBe("Native engine close failed: native renderer close task failed: gone");
  });

  it("saves the engine settings in order and re-sends the state for a new native source", async () => {
    setup();
    show_timeline();
    await flush();
    const before = updates().length;
    await engine.saveEngineSettings({ cacheGb: 7, nativeSource: "webm", nativeEngine: true });
    await flush();
    expect(localStorage.getItem("qiro.decoderCacheGb")).toBe("2");
    expect(localStorage.getItem("qiro.webmAlphaNativeSource")).toBe("webm");
    expect(host.callsOf("set_decoder_cache_budget_bytes").at(-1)!.args).toEqual({ budgetBytes: 2 * GB });
    expect(updates()).toHaveLength(before + 1);
    expect(updates().at(-1)!.clips[0]!.path).toBe("/media/a.mp4");
  });
});
