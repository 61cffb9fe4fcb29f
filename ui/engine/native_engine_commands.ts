// The native engine's commands as the front end calls them: each sends one
// command and forwards its answer or its error.
import type { NativeTimelineState } from "../project/native_timeline_state";
import { invoke } from "../host/host";
import type { NativeCacheRange } from "./cache_ranges";

/** The part of the engine's diagnostics the editor reads; the rest passes through. */
export interface NativeDiagnosticsSnapshot {
  diagnosticsLockContended: boolean;
  isPlaying: boolean;
  cacheRanges: NativeCacheRange[];
  /** Read with `read_clip_notices`: older engines have none. */
  clipNotices?: unknown;
  [key: string]: unknown;
}

export interface NativeBakeFrameArguments {
  directory: string;
  outputId: string;
  width: number;
  height: number;
  frameIndex: number;
  targetTime: number;
  /** The state built for this frame's time; the engine renders from it. */
  timelineState?: NativeTimelineState;
}

/** An empty label starts the engine and its render loop without a window. */
export const init_native_renderer = (windowLabel: string) => invoke<null>("init_native_renderer", { windowLabel });
export const close_native_renderer = (windowLabel: string) => invoke<null>("close_native_renderer", { windowLabel });
/** Keeps the window's renderer but stops it drawing and hides its layer, until resumed. */
export const pause_native_renderer = (windowLabel: string) => invoke<null>("pause_native_renderer", { windowLabel });
export const resume_native_renderer = (windowLabel: string) => invoke<null>("resume_native_renderer", { windowLabel });
export const shutdown_native_engine = () => invoke<null>("shutdown_native_engine");
export const update_native_timeline = (timelineState: NativeTimelineState) => invoke<null>("update_native_timeline", { timelineState });
export const start_native_output_bake = (request: Record<string, unknown>) => invoke<unknown>("start_native_output_bake", { request });
export const render_native_output_bake_frame = (args: NativeBakeFrameArguments) =>
  invoke<unknown>("render_native_output_bake_frame", { ...args });
export const finish_native_output_bake = (directory: string) => invoke<unknown>("finish_native_output_bake", { directory });
export const get_native_diagnostics = () => invoke<NativeDiagnosticsSnapshot>("get_native_diagnostics");
export const get_system_ram_bytes = () => invoke<number>("get_system_ram_bytes");
