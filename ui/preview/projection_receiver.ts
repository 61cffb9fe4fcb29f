// The output page's side of the projection channel: which messages it takes
// (only revisions above the last one applied), the clock it restarts (at
// the moment the editor read it, not when the message arrived), and the
// project it hydrates from a full snapshot (dropped when a newer snapshot
// arrived while it was hydrating; clocks that arrive meanwhile are kept for it).
import type { Project } from "../project/model";
import { create_playback_clock, page_time_of_shared, type PlaybackClock } from "../engine/playback_clock";
import { is_full_snapshot_message, is_runtime_clock_message, type FullSnapshotMessage, type RuntimeClockMessage } from "./projection_protocol";

export type ProjectionOutputState = Pick<FullSnapshotMessage, "currentTime" | "playbackRate" | "isLooping" | "isPlaying" | "nativeRenderEnabled" | "outputQuality"> & {
  project: Project;
};

export interface ReceiverHooks {
  hydrate(message: FullSnapshotMessage): Promise<Project>;
  /** Frees the media addresses of a project no longer shown. */
  release(project: Project): void;
  onState(state: ProjectionOutputState): void;
  onClock(clock: PlaybackClock): void;
  /** This page's clock, and a shared-clock reading on it. */
  now?: () => number;
  pageTimeOf?: (sharedMs: number) => number;
}

const loop_start = (project: Project | undefined) => Math.max(0, Math.round((project?.allSurfaceInPoint ?? 0) * 100) / 100);
const document_key = (message: FullSnapshotMessage) => JSON.stringify({ projectSnapshot: message.projectSnapshot, proxyMediaItems: message.proxyMediaItems ?? [] });

export function create_projection_receiver(hooks: ReceiverHooks) {
  let lastRevision = 0;
  let state: ProjectionOutputState | null = null;
  let shownKey: string | null = null;
  let disposed = false;
  // The newest full snapshot taken, the one shown, and the newest clock
  // taken while a newer one than the shown one hydrates.
  let latestFull = 0;
  let shownFull = 0;
  let clockSinceFull: RuntimeClockMessage | null = null;
  // The document being hydrated, and the values of the newest snapshot of it:
  // the editor sends several snapshots of one project as a window opens, and
  // each new hydration would throw the slower one before it away.
  let hydrating: { key: string; done: Promise<void> } | null = null;
  let latestKey: string | null = null;
  let latestValues: Omit<ProjectionOutputState, "project"> | null = null;
  const now = hooks.now ?? (() => performance.now());
  const pageTimeOf = hooks.pageTimeOf ?? page_time_of_shared;

  const set_state = (next: ProjectionOutputState) => {
    state = next;
    hooks.onState(next);
  };

  // Anchored when the editor read its clock; a reading from ahead of this
  // page's clock (the two pages' origins differ by a rounding) counts as now.
  const restart_clock = (time: number, playing: boolean, rate: number, looping: boolean, readAt: number | undefined) => {
    const at = now();
    const anchor = readAt === undefined ? at : Math.min(at, pageTimeOf(readAt));
    hooks.onClock(create_playback_clock(time, playing, anchor, rate, looping, loop_start(state?.project)));
  };

  const apply_full = async (message: FullSnapshotMessage): Promise<void> => {
    if (!(message.revision > lastRevision)) return;
    lastRevision = message.revision;
    latestFull = message.revision;
    clockSinceFull = null;
    const rate = message.playbackRate ?? 1;
    const looping = message.isLooping === true;
    restart_clock(message.currentTime, message.isPlaying, rate, looping, message.clockReadAt);
    const values = {
      currentTime: message.currentTime,
      playbackRate: rate,
      isLooping: looping,
      isPlaying: message.isPlaying,
      nativeRenderEnabled: message.nativeRenderEnabled === true,
      outputQuality: message.outputQuality ?? "full",
    };
    const key = document_key(message);
    latestKey = key;
    latestValues = values;
    if (state && key === shownKey) {
      shownFull = message.revision;
      set_state({ ...state, ...values });
      return;
    }
    if (hydrating?.key === key) return hydrating.done;
    let finish = () => {};
    const job = { key, done: new Promise<void>((resolve) => (finish = resolve)) };
    hydrating = job;
    try {
      await show_hydrated(message, key);
    } finally {
      if (hydrating === job) hydrating = null;
      finish();
    }
  };

  const show_hydrated = async (message: FullSnapshotMessage, key: string): Promise<void> => {
    let project: Project;
    try {
      project = await hooks.hydrate(message);
    } catch (error) {
      console.warn("Projection output snapshot could not be loaded:", error);
      return;
    }
    if (disposed || latestKey !== key || !latestValues) {
      hooks.release(project);
      return;
    }
    const previous = state?.project;
    shownKey = key;
    shownFull = latestFull;
    set_state({ ...latestValues, project });
    if (previous && previous !== project) hooks.release(previous);
    // A clock that came while hydrating is newer than the snapshot's.
    const clock = clockSinceFull;
    clockSinceFull = null;
    if (clock) apply_clock(clock);
  };

  function apply_clock(message: RuntimeClockMessage): void {
    if (latestFull > shownFull) clockSinceFull = message;
    if (!state) return;
    const rate = message.playbackRate ?? 1;
    const looping = message.isLooping === true;
    restart_clock(message.currentTime, message.isPlaying, rate, looping, message.clockReadAt);
    const changed = looping !== state.isLooping || message.isPlaying !== state.isPlaying || rate !== state.playbackRate;
    if (changed || (!message.isPlaying && Math.abs(message.currentTime - state.currentTime) > 0.001)) {
      set_state({ ...state, currentTime: message.currentTime, playbackRate: rate, isLooping: looping, isPlaying: message.isPlaying });
    }
  }

  return {
    /** A message from the channel. */
    receive(message: unknown): Promise<void> | void {
      if (is_runtime_clock_message(message)) {
        if (!(message.revision > lastRevision)) return;
        lastRevision = message.revision;
        apply_clock(message);
      } else if (is_full_snapshot_message(message) && message.type === "full-snapshot") {
        if (!(message.revision > lastRevision)) return;
        // Taken here; the snapshot rule below accepts it once.
        lastRevision = message.revision - 1;
        return apply_full(message);
      }
    },
    /** The stored snapshot, at start and on storage events. */
    apply_stored(value: unknown): Promise<void> | void {
      if (is_full_snapshot_message(value)) return apply_full(value);
    },
    get state() {
      return state;
    },
    dispose() {
      disposed = true;
      if (state) hooks.release(state.project);
    },
  };
}
