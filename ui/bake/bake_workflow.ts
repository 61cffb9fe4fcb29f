// Bake All: every enabled output baked to an MP4, on the native road (the
// engine renders each exact frame) where the project allows it, else from
// frames the page draws in hidden output views and captures. Each output's
// bake record in the project store shows where it stands; a failure fails
// that output only and its text lands in the record.
import {
  finish_native_output_bake,
  render_native_output_bake_frame,
  start_native_output_bake,
} from "../engine/native_engine_commands";
import { check_native_bake_eligibility } from "../engine/native_eligibility";
import { create_external_store, type ExternalStore } from "../project/external_store";
import type { DisplayInfo, Output, OutputBake, OutputBakePhase, Project, Sequence } from "../project/model";
import { build_native_timeline_state, native_source_preference } from "../project/native_timeline";
import { active_sequence } from "../project/selection";
import { all_surface_in_point, all_surface_range_duration } from "../project/sequence_ranges";
import type { ProjectStore } from "../project/store";
import { invoke, listen, native_runtime_available, type Unlisten } from "../host/host";
import type { Translate } from "../i18n/translate";
import { bake_profile_enabled, read_bake_parallelism } from "../host/storage";
import { bake_frame_headers } from "./bake_directory_header";
import { capture_bake_frame, type CaptureCanvasHolder, type CapturedBakeFrame } from "./bake_capture";
import { create_bake_frame_stream } from "./bake_frame_stream";
import { bake_frame_count, bake_frame_size, type BakeFrameSize } from "../bake_rules/bake_frames";
import { bake_frame_key, type BakeSlot } from "../bake_rules/bake_slot";
import { build_output_bake_signature, type BakeRenderEngine } from "../bake_rules/bake_signature";
import { report_baked_file_present } from "../bake_rules/baked_files";
import { bake_quality, bakeable_outputs } from "../bake_rules/baked_output";
import { ffmpeg_failure_cause, is_frame_write_failure } from "./encoder_failure";
import { yuv420_fits, yuv420_frame_bytes, type Yuv420Converter } from "./bake_yuv420";

export const OUTPUT_BAKE_CANCELLED = "Output bake cancelled.";
const FRAME_TIMEOUT_MS = 30000;
const BACKGROUND_YIELD_MS = 120;
const PROGRESS_THROTTLE_MS = 100;

export function is_output_bake_cancellation(error: unknown): boolean {
  return error instanceof Error && error.message === OUTPUT_BAKE_CANCELLED;
}

function message_of(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export interface BakeWorkflowState {
  running: boolean;
  slots: BakeSlot[];
}

/** What the workflow reads of the editor at the moment it needs it. */
export interface BakeEnvironment {
  engineOn(): boolean;
  /** The media-tool check answered and found ffmpeg. */
  ffmpegFound(): boolean;
  displays(): readonly DisplayInfo[];
  /** Proxy jobs pending or processing, and HAP conversions in flight. */
  backgroundJobs(): { proxy: number; hap: number };
  /** Whether a hidden output view can draw slots; without one a script bake cannot run. */
  slotViewAvailable(): boolean;
  /**
   * What turns captured frames into the encoder's own 4:2:0 layout, or null
   * where the page cannot (frames then travel as RGBA).
   */
  frameConverter(): Yuv420Converter | null;
  t(): Translate;
}

export interface BakeWorkflowOptions {
  store: ProjectStore;
  environment: BakeEnvironment;
  iso_now?: () => string;
  now?: () => number;
  sleep?: (ms: number) => Promise<void>;
}

type ProfileEntry = Record<string, unknown>;

interface PendingFrame {
  resolve(frame: CapturedBakeFrame & { barrierMs: number }): void;
  reject(error: Error): void;
  /** The frame goes to the 4:2:0 pass, which takes the canvas's bytes as read. */
  forConversion: boolean;
}

export type BakeWorkflow = ReturnType<typeof create_bake_workflow>;

export function create_bake_workflow(options: BakeWorkflowOptions) {
  const { store, environment: env } = options;
  const iso_now = options.iso_now ?? (() => new Date().toISOString());
  const now = options.now ?? (() => performance.now());
  const sleep = options.sleep ?? ((ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms)));
  const state: ExternalStore<BakeWorkflowState> = create_external_store<BakeWorkflowState>({ running: false, slots: [] });
  const folders = new Set<string>();
  const pending = new Map<string, PendingFrame>();
  const capture_canvases = new Map<string, CaptureCanvasHolder>();
  let cancelled = false;

  const cancellation = () => new Error(OUTPUT_BAKE_CANCELLED);
  const check_cancel = () => {
    if (cancelled) throw cancellation();
  };

  function output_of(id: string): Output | undefined {
    return store.getState().project.outputs.find((output) => output.id === id);
  }

  // Replaces the record with the named fields changed; `undefined` removes one.
  function update_bake(outputId: string, fields: Partial<Record<keyof OutputBake, unknown>>): void {
    const output = output_of(outputId);
    if (!output) return;
    const bake = { ...output.bake, ...fields } as Record<string, unknown>;
    for (const key of Object.keys(bake)) if (bake[key] === undefined) delete bake[key];
    store.setOutputBake(outputId, bake as unknown as OutputBake);
  }

  function set_bake_progress(outputId: string, phase: OutputBakePhase, frameIndex: number, frameCount: number, path: string | undefined): void {
    update_bake(outputId, {
      enabled: true,
      error: undefined,
      frameCount,
      frameIndex,
      path,
      phase,
      progress: frameCount > 0 ? Math.min(1, frameIndex / frameCount) : 0,
      status: "pending",
      updatedAt: iso_now(),
    });
  }

  function fail_output(outputId: string, error: unknown): void {
    if (cancelled || is_output_bake_cancellation(error)) {
      update_bake(outputId, { enabled: true, error: undefined, phase: "cancelled", status: "cancelled", updatedAt: iso_now() });
    } else {
      update_bake(outputId, { enabled: true, error: message_of(error), phase: "failed", status: "failed", updatedAt: iso_now() });
    }
  }

  function set_slot(slot: BakeSlot | null, slotId: string): void {
    state.setState((current) => ({ ...current, slots: [...current.slots.filter((s) => s.slotId !== slotId), ...(slot ? [slot] : [])] }));
  }

  function drop_pending(slotId: string): void {
    pending.delete(slotId);
  }

  // The hidden view of a slot hands over its drawn canvas (none when the
  // frame barrier gave up). A late call for an older frame is dropped.
  function deliver_bake_frame(slotId: string, canvas: HTMLCanvasElement | null, key: string): void {
    const slot = state.getState().slots.find((candidate) => candidate.slotId === slotId);
    const waiting = pending.get(slotId);
    if (!slot || !waiting || key !== bake_frame_key(slot.videoSourceScope, slot.bakeFrameToken)) return;
    drop_pending(slotId);
    const t = env.t();
    if (!canvas) {
      waiting.reject(new Error(t("error.outputBakeFrameBarrier", slot.frameIndex + 1, slot.frameCount)));
      return;
    }
    let holder = capture_canvases.get(slotId);
    if (!holder) {
      holder = {};
      capture_canvases.set(slotId, holder);
    }
    try {
      const messages = { empty: t("error.outputBakeFrameEmpty"), unavailable: t("error.outputBakeCaptureUnavailable") };
      const captured = capture_bake_frame(canvas, holder, messages, { forConversion: waiting.forConversion });
      waiting.resolve({ ...captured, barrierMs: now() - slot.renderStartedAt });
    } catch (error) {
      waiting.reject(error instanceof Error ? error : new Error(String(error)));
    }
  }

  function render_slot_frame(slot: BakeSlot, forConversion: boolean): Promise<CapturedBakeFrame & { barrierMs: number }> {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        drop_pending(slot.slotId);
        reject(new Error(env.t()("error.outputBakeFrameTimeout", slot.frameIndex + 1, slot.frameCount)));
      }, FRAME_TIMEOUT_MS);
      pending.set(slot.slotId, {
        forConversion,
        resolve: (frame) => {
          clearTimeout(timer);
          resolve(frame);
        },
        reject: (error) => {
          clearTimeout(timer);
          reject(error);
        },
      });
      set_slot(slot, slot.slotId);
    });
  }

  async function background_yield(profile: (entry: ProfileEntry) => void, frame: number): Promise<void> {
    const jobs = env.backgroundJobs();
    if (jobs.proxy === 0 && jobs.hap === 0) return;
    const started = now();
    await sleep(BACKGROUND_YIELD_MS);
    check_cancel();
    const ms = now() - started;
    if (ms > 0) profile({ event: "frame-scheduler-yield", activeProxyJobCount: jobs.proxy, activeNativeOptimizationJobCount: jobs.hap, frame, ms });
  }

  // Times the 4:2:0 pass on a frame of the bake's size (its second run) and
  // one RGBA frame's crossing (sent before the encoder starts, so the host
  // reads it and answers that none runs): the pass pays off when it takes
  // less than the crossing of the bytes it saves. On a software rasteriser it
  // rarely does; with a GPU it nearly always does.
  async function layout_choice(converter: Yuv420Converter, directory: string, size: BakeFrameSize) {
    const blank = new Uint8Array(size.width * size.height * 4);
    if (!converter.convert(blank, size.width, size.height, "bottom-up")) return { yuv420: false, passMs: 0, crossingMs: 0 };
    const passStarted = now();
    const converted = converter.convert(blank, size.width, size.height, "bottom-up");
    const passMs = now() - passStarted;
    const crossingStarted = now();
    await invoke("write_output_bake_raw_frame", blank, { headers: bake_frame_headers(directory) }).catch(() => {});
    const crossingMs = now() - crossingStarted;
    const saved = 1 - yuv420_frame_bytes(size.width, size.height) / blank.length;
    return { yuv420: converted !== null && passMs <= crossingMs * saved, passMs, crossingMs };
  }

  interface BakeJob {
    project: Project;
    sequence: Sequence;
    output: Output;
    worker: number;
    concurrency: number;
    native: boolean;
    profiling: boolean;
    converter: Yuv420Converter | null;
  }

  // A frame the encoder would not take means ffmpeg has stopped; its
  // finishing answers why ("ffmpeg failed: {log}", as a failed finish at the
  // end does), and the reason in that log is what the user is told.
  async function with_encoder_reason(error: unknown, directory: string, native: boolean): Promise<unknown> {
    if (cancelled) return error;
    let log = message_of(error);
    if (is_frame_write_failure(log) && native_runtime_available()) {
      try {
        await (native ? finish_native_output_bake(directory) : invoke("finish_output_bake_encoder", { directory }));
        return error;
      } catch (finished) {
        log = message_of(finished);
      }
    }
    const reason = ffmpeg_failure_cause(log);
    return reason === null ? error : new Error(env.t()("error.outputBakeEncoderStopped", reason));
  }

  async function bake_output(job: BakeJob): Promise<void> {
    const { project, sequence, output, worker } = job;
    const t = env.t();
    const size = bake_frame_size(output, env.displays(), sequence);
    const duration = all_surface_range_duration(project);
    const fps = sequence.fps;
    const frameCount = bake_frame_count(duration, fps);
    const startTime = all_surface_in_point(project);
    const quality = bake_quality(output);
    const renderEngine: BakeRenderEngine = job.native ? "native" : "webview";
    const signature = build_output_bake_signature({ ...project, output, renderEngine, renderQuality: quality, sequence });
    const entries: ProfileEntry[] = [];
    const profile = (entry: ProfileEntry) => {
      entries.push({ outputId: output.id, sequenceId: sequence.id, time: iso_now(), ...entry });
    };
    let directory: string | null = null;
    let streaming: { drain(): Promise<void> } | null = null;
    const slotId = `output-bake-${worker}`;
    try {
      check_cancel();
      if (!project.surfaces.some((surface) => surface.enabled !== false)) throw new Error(t("error.outputBakeNoSurface"));
      const prepared = await invoke<{ directory: string; path: string }>("prepare_output_bake", {
        duration,
        fps,
        height: size.height,
        outputId: output.id,
        projectId: project.id,
        sequenceId: sequence.id,
        width: size.width,
      });
      directory = prepared.directory;
      const path = prepared.path;
      folders.add(directory);
      check_cancel();
      profile({
        event: "output-start",
        concurrency: job.concurrency,
        duration,
        fps,
        frameCount,
        height: size.height,
        outputBlendMode: "baked",
        path,
        projectId: project.id,
        signature,
        workerIndex: worker,
        width: size.width,
      });
      const encoderStarted = now();
      // Frames of the 4:2:0 layout are the same pictures in 3/8 of the bytes,
      // where the page's pass costs less than the crossing it saves.
      const layout = !job.native && job.converter && yuv420_fits(size.width, size.height) ? await layout_choice(job.converter, directory, size) : null;
      const converter = layout?.yuv420 ? job.converter : null;
      check_cancel();
      if (!job.native) {
        const encoder = { directory, fps, height: size.height, outputId: output.id, width: size.width };
        await invoke("start_output_bake_encoder", converter ? { ...encoder, pixelFormat: "yuv420p" } : encoder);
        check_cancel();
      }
      profile({ event: "encoder-started", ms: now() - encoderStarted, ...(layout ? { pixelFormat: converter ? "yuv420p" : "rgba", passMs: layout.passMs, crossingMs: layout.crossingMs } : {}) });

      const frame_time = (index: number) => startTime + index / fps;
      const bake_state = (index: number) =>
        build_native_timeline_state(project, sequence, frame_time(index), false, {
          quality,
          rate: 1,
          preference: native_source_preference(),
          bakeToken: { frameIndex: index, targetTime: frame_time(index) },
        });
      let finishedPath: string;
      if (job.native) {
        await start_native_output_bake({ directory, outputId: output.id, width: size.width, height: size.height, fps, timelineState: bake_state(0) });
        for (let index = 0; index < frameCount; index += 1) {
          check_cancel();
          const targetTime = frame_time(index);
          // Each frame carries its own state, so clips that start, end or
          // fade during the bake are drawn as they are at that frame.
          await render_native_output_bake_frame({
            directory,
            outputId: output.id,
            width: size.width,
            height: size.height,
            frameIndex: index,
            targetTime,
            timelineState: bake_state(index),
          });
          check_cancel();
          profile({ event: "frame", frame: index + 1, frameCount, frameIndex: index, targetTime, renderEngine: "native" });
          set_bake_progress(output.id, "rendering", index + 1, frameCount, path);
        }
        finishedPath = String(await finish_native_output_bake(directory));
      } else {
        let lastProgress = -Infinity;
        const headers = bake_frame_headers(directory);
        const stream = create_bake_frame_stream((bytes) => invoke("write_output_bake_raw_frame", bytes, { headers }), check_cancel);
        streaming = stream;
        for (let index = 0; index < frameCount; index += 1) {
          check_cancel();
          await background_yield(profile, index + 1);
          const token = { frameIndex: index, targetTime: frame_time(index) };
          const placed = now();
          const captured = await render_slot_frame({
            directory,
            path,
            outputId: output.id,
            project,
            sequence,
            size,
            fps,
            frameCount,
            frameIndex: index,
            startTime,
            bakeFrameToken: token,
            renderStartedAt: placed,
            slotId,
            videoSourceScope: `output-bake:${worker}:${output.id}`,
          }, converter !== null);
          const received = now();
          check_cancel();
          const bytes = converter ? converter.convert(captured.bytes, size.width, size.height, captured.rows) : captured.bytes;
          if (!bytes) throw new Error(t("error.outputBakeFrameConversion"));
          const converted = now();
          // Earlier frames are still travelling; this one leaves when fewer than two are.
          await stream.send(bytes, () => {
            if (cancelled) return;
            const written = now();
            profile({
              event: "frame",
              barrierMs: captured.barrierMs,
              bytes: bytes.length,
              captureMs: captured.captureMs,
              convertMs: converted - received,
              drawMs: captured.drawMs,
              frame: index + 1,
              frameCount,
              readMs: captured.readMs,
              renderMs: received - placed,
              writeMs: written - converted,
            });
            if (index === frameCount - 1 || written - lastProgress > PROGRESS_THROTTLE_MS) {
              set_bake_progress(output.id, "rendering", index + 1, frameCount, path);
              lastProgress = written;
            }
          });
          check_cancel();
        }
        await stream.drain();
        check_cancel();
        set_bake_progress(output.id, "encoding", 0, frameCount, path);
        const finishing = now();
        finishedPath = String(await invoke("finish_output_bake_encoder", { directory }));
        profile({ event: "encoder-finished", ms: now() - finishing, path: finishedPath });
        check_cancel();
      }
      update_bake(output.id, {
        enabled: true,
        error: undefined,
        frameCount,
        frameIndex: frameCount,
        height: size.height,
        path: finishedPath,
        phase: "ready",
        progress: 1,
        duration,
        fps,
        outputBlendMode: "baked",
        renderQuality: quality,
        renderEngine,
        sequenceId: sequence.id,
        signature,
        status: "ready",
        updatedAt: iso_now(),
        width: size.width,
      });
      report_baked_file_present(finishedPath);
    } catch (thrown) {
      // Frames still in flight land before the cleanup, so nothing follows the cancel.
      await streaming?.drain().catch(() => {});
      const error = directory === null ? thrown : await with_encoder_reason(thrown, directory, job.native);
      profile({ event: "output-error", error: message_of(error) });
      if (directory !== null && native_runtime_available()) {
        try {
          await invoke("cancel_output_bake_encoding", { directory });
        } catch (cleanup) {
          console.error("Failed to clean up output bake encoder.", cleanup);
        }
      }
      fail_output(output.id, error);
    } finally {
      if (job.profiling && directory !== null && entries.length > 0) {
        try {
          const log = await invoke("append_output_bake_profile_log", { directory, entries });
          console.info("Output bake profile log:", log);
        } catch (error) {
          console.error("Failed to write output bake profile log.", error);
        }
      }
      drop_pending(slotId);
      if (directory !== null) folders.delete(directory);
      set_slot(null, slotId);
    }
  }

  async function run_output_bake(): Promise<void> {
    if (state.getState().running) return;
    const project = store.getState().project;
    const sequence = active_sequence(project);
    const outputs = bakeable_outputs(project);
    if (outputs.length === 0) return;
    state.setState({ running: true, slots: [] });
    cancelled = false;
    try {
      const t = env.t();
      const started = iso_now();
      for (const output of outputs) {
        const quality = bake_quality(output);
        const fields: Partial<Record<keyof OutputBake, unknown>> = {
          enabled: true,
          error: undefined,
          frameIndex: 0,
          path: undefined,
          phase: "queued",
          progress: 0,
          renderQuality: quality,
          outputBlendMode: "baked",
          startedAt: started,
          updatedAt: started,
          status: "pending",
          duration: undefined,
          fps: undefined,
          frameCount: undefined,
          width: undefined,
          height: undefined,
          sequenceId: undefined,
          signature: undefined,
        };
        if (sequence) {
          const size = bake_frame_size(output, env.displays(), sequence);
          const duration = all_surface_range_duration(project);
          Object.assign(fields, {
            duration,
            fps: sequence.fps,
            frameCount: bake_frame_count(duration, sequence.fps),
            width: size.width,
            height: size.height,
            sequenceId: sequence.id,
            signature: build_output_bake_signature({ ...project, output, renderEngine: "webview", renderQuality: quality, sequence }),
          });
        }
        update_bake(output.id, fields);
      }
      const refusal = !sequence
        ? t("error.outputBakeNoSequence")
        : !native_runtime_available()
          ? t("error.outputBakeRuntime")
          : !env.ffmpegFound()
            ? t("error.outputBakeFfmpeg")
            : null;
      if (refusal !== null || !sequence) {
        for (const output of outputs) fail_output(output.id, new Error(refusal ?? t("error.outputBakeNoSequence")));
        return;
      }
      const native = env.engineOn() && check_native_bake_eligibility(project, sequence).eligible;
      if (!native && !env.slotViewAvailable()) {
        for (const output of outputs) fail_output(output.id, new Error(t("error.outputBakeCaptureUnavailable")));
        return;
      }
      const profiling = bake_profile_enabled() || env.engineOn();
      const concurrency = native ? 1 : Math.min(read_bake_parallelism(), outputs.length, 2);
      const converter = native ? null : env.frameConverter();
      let next = 0;
      const work = async (worker: number) => {
        while (!cancelled && next < outputs.length) {
          const output = outputs[next]!;
          next += 1;
          await bake_output({ project, sequence, output, worker, concurrency, native, profiling, converter });
        }
      };
      await Promise.all(Array.from({ length: concurrency }, (_, worker) => work(worker)));
    } finally {
      cancelled = false;
      folders.clear();
      pending.clear();
      capture_canvases.clear();
      state.setState({ running: false, slots: [] });
    }
  }

  function cancel_output_bake(): void {
    if (!state.getState().running) return;
    cancelled = true;
    for (const waiting of [...pending.values()]) waiting.reject(cancellation());
    pending.clear();
    state.setState((current) => ({ ...current, slots: [] }));
    if (native_runtime_available()) {
      for (const directory of folders) {
        invoke("cancel_output_bake_encoding", { directory }).catch((error) => console.error("Failed to cancel output bake encoding.", error));
      }
    }
    for (const output of store.getState().project.outputs) {
      if (output.bake.status === "pending") fail_output(output.id, cancellation());
    }
  }

  // The encoder's progress while the editor is up: frames encoded so far,
  // from ffmpeg's output time (microseconds).
  async function listen_bake_progress(): Promise<Unlisten> {
    if (!native_runtime_available()) return () => {};
    try {
      return await listen<{ outputId: string; outTimeMs: number }>("output-bake-progress", ({ payload }) => {
        const bake = output_of(payload.outputId)?.bake;
        if (!bake || bake.status !== "pending" || !bake.frameCount || !bake.fps) return;
        const encoded = Math.min(bake.frameCount, Math.max(0, Math.floor((payload.outTimeMs / 1000000) * bake.fps)));
        set_bake_progress(payload.outputId, "encoding", encoded, bake.frameCount, bake.path);
      });
    } catch (error) {
      console.error("Failed to listen for output bake progress.", error);
      return () => {};
    }
  }

  return { state, run_output_bake, cancel_output_bake, deliver_bake_frame, listen_bake_progress };
}
