// The editor's side of the native engine: the switch, the start of the
// engine without a window, the decoder cache budget, the renderers of open
// output windows, the timeline states the engine decodes around, and the
// decoded ranges it reports back.
import type { Project, RenderQuality, Sequence } from "../project/model";
import { native_source_preference, same_native_show, sync_native_timeline, type NativeSourcePreference } from "../project/native_timeline";
import { init_decoder_cache_budget, send_decoder_cache_budget } from "./decoder_cache_budget";
import { native_runtime_available } from "../host/host";
import { host_invoke } from "../host/project_host";
import {
  clamp_decoder_cache_gb,
  read_use_native_engine,
  write_decoder_cache_gb,
  write_use_native_engine,
  write_webm_alpha_native_source,
} from "../host/storage";
import type { NativeCacheRange } from "./cache_ranges";
import { read_clip_notices, same_clip_notices, type NativeClipNotice } from "./clip_notices";
import type { EditorTransport, TransportStore } from "./editor_transport";
import {
  close_native_renderer,
  get_native_diagnostics,
  init_native_renderer,
  pause_native_renderer,
  resume_native_renderer,
  shutdown_native_engine,
  type NativeDiagnosticsSnapshot,
} from "./native_engine_commands";
import { native_render_eligible } from "./native_eligibility";

export const DIAGNOSTICS_POLL_MS = 250;

export interface NativeEngineState {
  readonly enabled: boolean;
  /** The last engine failure, shown as a badge until the switch changes. */
  readonly issue: string | null;
  /** Labels of the open output windows; empty while they are closed. */
  readonly outputWindowLabels: readonly string[];
  /** The engine's decoded spans as last polled (merge them for drawing). */
  readonly cacheRanges: readonly NativeCacheRange[];
  /** The clips the engine does not play as asked, as last polled. */
  readonly clipNotices: readonly NativeClipNotice[];
  readonly systemRamGb: number | null;
  readonly cacheGb: number | null;
}

/** What the frame decides: the sequence the timeline shows and the preview quality. */
export interface NativeEngineView {
  timeline: Sequence | null;
  previewQuality: RenderQuality;
}

export interface EngineSettings {
  cacheGb: number;
  nativeSource: NativeSourcePreference;
  nativeEngine: boolean;
}

export interface NativeEngineController {
  getState(): NativeEngineState;
  subscribe(listener: () => void): () => void;
  /** The editor's start-up steps: the budget, and the engine while the switch is on. */
  runStartup(): void;
  setView(view: NativeEngineView): void;
  setNativeEngineEnabled(on: boolean): Promise<void>;
  setOutputWindowLabels(labels: readonly string[]): void;
  /** The open output windows that play their output's baked video: the engine draws nothing into them. */
  setBakedOutputWindows(labels: readonly string[]): void;
  /** Whether open output windows render natively: then only their stream drives the engine. */
  outputsRenderNatively(): boolean;
  /** Whether open output windows hold engine renderers (drawing or paused for a bake). */
  outputsHaveRenderers(): boolean;
  reportIssue(text: string): void;
  /** Settings save: budget, native source, switch, then the budget sent. */
  saveEngineSettings(settings: EngineSettings): Promise<void>;
  /** Follows the store and the transport from now on (creating a controller has no effects). */
  start(): void;
  stop(): void;
}

interface SyncInputs {
  project: Project;
  timeline: Sequence;
  time: number;
  playing: boolean;
  quality: RenderQuality;
  rate: number;
  preference: NativeSourcePreference;
  outputsNative: boolean;
}

// A bake's progress record changes the project, and the all-surface timeline
// built from it, at every frame; the engine is told nothing new by it.
const same_inputs = (a: SyncInputs, b: SyncInputs) => {
  const same_show = same_native_show(a.project, b.project) && (a.timeline === b.timeline || (a.project !== b.project && a.timeline.id === b.timeline.id));
  return same_show && (Object.keys(a) as (keyof SyncInputs)[]).every((key) => key === "project" || key === "timeline" || a[key] === b[key]);
};

const same_ranges = (a: readonly NativeCacheRange[], b: readonly NativeCacheRange[]) =>
  a.length === b.length &&
  a.every((r, i) => r.clipId === b[i]!.clipId && r.startMs === b[i]!.startMs && r.endMs === b[i]!.endMs && r.status === b[i]!.status);

const message_of = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function create_native_engine_controller(
  store: TransportStore,
  transport: Pick<EditorTransport, "getState" | "subscribe">,
  hostAvailable: () => boolean = native_runtime_available,
): NativeEngineController {
  let state: NativeEngineState = {
    enabled: read_use_native_engine(hostAvailable()),
    issue: null,
    outputWindowLabels: [],
    cacheRanges: [],
    clipNotices: [],
    systemRamGb: null,
    cacheGb: null,
  };
  const listeners = new Set<() => void>();
  let view: NativeEngineView = { timeline: null, previewQuality: "full" };
  let lastSync: SyncInputs | null = null;
  let eligible = false;
  let eligibleFor: { project: Project; enabled: boolean } | null = null;
  let walkGeneration = 0;
  let baked = new Set<string>();
  let pollTimer: ReturnType<typeof setInterval> | null = null;
  let pollSession = 0;
  // Until the engine shows it exists, a budget sent to it may have been dropped.
  let budgetAwaitsEngine = false;
  let unsubscribe: (() => void) | null = null;

  const set = (patch: Partial<NativeEngineState>) => {
    state = { ...state, ...patch };
    for (const listener of [...listeners]) listener();
  };

  const engine_usable = () => state.enabled && hostAvailable();
  const outputs_native = () => eligible && state.outputWindowLabels.some((label) => !baked.has(label));

  const send_budget = async () => {
    if (state.cacheGb === null || !hostAvailable()) return;
    try {
      await send_decoder_cache_budget(state.cacheGb);
    } catch (error) {
      console.error("Failed to set decoder cache budget:", error);
    }
  };

  const start_engine = async () => {
    try {
      await init_native_renderer("");
      budgetAwaitsEngine = true;
      await send_budget();
    } catch (error) {
      console.error("Failed to init native preview engine:", error);
      set({ issue: `Native engine init failed: ${message_of(error)}` });
    }
  };

  // Init or close every open window's renderer, one after the other; a newer
  // change stops an older walk. A window playing its bake keeps a paused
  // renderer, so that a stale bake hands the window back to the engine at once.
  const walk_output_windows = async () => {
    walkGeneration += 1;
    const generation = walkGeneration;
    for (const label of state.outputWindowLabels) {
      if (generation !== walkGeneration) return;
      if (!eligible) {
        try {
          await close_native_renderer(label);
        } catch (error) {
          console.error("Failed to close native renderer:", error);
          set({ issue: `Native engine close failed: ${message_of(error)}` });
        }
        continue;
      }
      const paused = baked.has(label);
      try {
        // Asked before the init, so that a renderer made now starts as asked.
        await (paused ? pause_native_renderer(label) : resume_native_renderer(label));
      } catch (error) {
        console.error(paused ? "Failed to pause native renderer:" : "Failed to resume native renderer:", error);
        set({ issue: `${paused ? "Native engine pause failed" : "Native engine resume failed"}: ${message_of(error)}` });
      }
      if (generation !== walkGeneration) return;
      try {
        await init_native_renderer(label);
      } catch (error) {
        console.error("Failed to init native renderer:", error);
        set({ issue: `Native engine init failed: ${message_of(error)}` });
      }
    }
  };

  const poll = async () => {
    const session = pollSession;
    let snapshot: NativeDiagnosticsSnapshot;
    try {
      snapshot = await get_native_diagnostics();
    } catch {
      return;
    }
    if (session !== pollSession || !snapshot || snapshot.diagnosticsLockContended) return;
    if (budgetAwaitsEngine && (Number(snapshot.timelineUpdates) > 0 || Number(snapshot.tickIntervalMs) > 0)) {
      budgetAwaitsEngine = false;
      void send_budget();
    }
    const ranges = Array.isArray(snapshot.cacheRanges) ? snapshot.cacheRanges : [];
    if (!same_ranges(ranges, state.cacheRanges)) set({ cacheRanges: ranges });
    const notices = read_clip_notices(snapshot.clipNotices);
    if (!same_clip_notices(notices, state.clipNotices)) set({ clipNotices: notices });
  };

  const update_polling = () => {
    const wanted = engine_usable() && view.timeline !== null;
    if (wanted && pollTimer === null) {
      pollSession += 1;
      pollTimer = setInterval(() => void poll(), DIAGNOSTICS_POLL_MS);
      void poll();
    } else if (!wanted && pollTimer !== null) {
      clearInterval(pollTimer);
      pollTimer = null;
      pollSession += 1;
      if (state.cacheRanges.length > 0) set({ cacheRanges: [] });
      if (state.clipNotices.length > 0) set({ clipNotices: [] });
    }
  };

  const sync_timeline = () => {
    if (!engine_usable() || !view.timeline) {
      lastSync = null;
      return;
    }
    const s = store.getState();
    const t = transport.getState();
    const inputs: SyncInputs = {
      project: s.project,
      timeline: view.timeline,
      time: s.currentTime,
      playing: s.isPlaying && !t.isScrubbing,
      quality: view.previewQuality,
      rate: t.playbackRate,
      preference: native_source_preference(),
      outputsNative: outputs_native(),
    };
    if (lastSync && same_inputs(lastSync, inputs)) return;
    lastSync = inputs;
    // The output windows' own stream drives the engine while they render natively.
    if (inputs.outputsNative) return;
    void sync_native_timeline(host_invoke, inputs.project, inputs.timeline, inputs.time, inputs.playing, {
      quality: inputs.quality,
      rate: inputs.rate,
      preference: inputs.preference,
    });
  };

  // Answers whether eligibility changed; only a new project or switch can change it.
  const follow_eligibility = () => {
    const { project } = store.getState();
    if (eligibleFor?.project === project && eligibleFor.enabled === state.enabled) return false;
    eligibleFor = { project, enabled: state.enabled };
    const next = native_render_eligible(project, state.enabled);
    if (next === eligible) return false;
    eligible = next;
    return true;
  };

  const follow = () => {
    if (follow_eligibility() && state.outputWindowLabels.length > 0) void walk_output_windows();
    sync_timeline();
    update_polling();
  };

  const controller: NativeEngineController = {
    getState: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    runStartup() {
      void init_decoder_cache_budget({ setSystemRamGb: (gb) => set({ systemRamGb: gb }), setCacheGb: (gb) => set({ cacheGb: gb }) });
      if (engine_usable()) void start_engine();
    },
    setView(next) {
      if (next.timeline === view.timeline && next.previewQuality === view.previewQuality) return;
      view = next;
      follow();
    },
    async setNativeEngineEnabled(on) {
      if (on === state.enabled) return;
      set({ issue: null, enabled: on });
      write_use_native_engine(on);
      // Noted now, so that the store's next change starts no walk of its own.
      follow_eligibility();
      if (hostAvailable()) {
        if (on) {
          await start_engine();
        } else {
          budgetAwaitsEngine = false;
          try {
            await shutdown_native_engine();
          } catch (error) {
            console.error("Failed to shut down native engine:", error);
          }
        }
      }
      if (state.outputWindowLabels.length > 0) void walk_output_windows();
      sync_timeline();
      update_polling();
    },
    setOutputWindowLabels(labels) {
      const wasOpen = state.outputWindowLabels.length > 0;
      if (labels.length === 0) baked = new Set();
      set({ outputWindowLabels: [...labels] });
      follow_eligibility();
      if (labels.length > 0 && !wasOpen) void walk_output_windows();
      sync_timeline();
    },
    setBakedOutputWindows(labels) {
      const next = new Set(labels);
      if (next.size === baked.size && [...next].every((label) => baked.has(label))) return;
      baked = next;
      if (state.outputWindowLabels.length > 0) void walk_output_windows();
      sync_timeline();
    },
    outputsRenderNatively: outputs_native,
    outputsHaveRenderers: () => eligible && state.outputWindowLabels.length > 0,
    reportIssue(text) {
      set({ issue: text });
    },
    async saveEngineSettings(settings) {
      const gb = clamp_decoder_cache_gb(settings.cacheGb);
      write_decoder_cache_gb(gb);
      set({ cacheGb: gb });
      write_webm_alpha_native_source(settings.nativeSource);
      await controller.setNativeEngineEnabled(settings.nativeEngine);
      await send_budget();
      sync_timeline();
    },
    start() {
      if (unsubscribe) return;
      const fromStore = store.subscribe(follow);
      const fromTransport = transport.subscribe(follow);
      unsubscribe = () => {
        fromStore();
        fromTransport();
      };
      follow_eligibility();
      follow();
    },
    stop() {
      unsubscribe?.();
      unsubscribe = null;
      walkGeneration += 1;
      if (pollTimer !== null) clearInterval(pollTimer);
      pollTimer = null;
      pollSession += 1;
      lastSync = null;
    },
  };
  return controller;
}
