// The editor's transport: play and pause, loop, rate, jump to the beginning,
// the scrubbing flag, and the playback loop that advances the store's
// playhead from the clock. Views that need smooth movement read the clock;
// the store (and everything that follows it) changes at most 30 times a
// second during playback.
import type { ProjectStore } from "../project/store";
import {
  create_playback_clock,
  now_ms,
  read_playback_clock,
  type PlaybackClock,
  type PlaybackClockHolder,
} from "./playback_clock";
import { editor_play_range, playback_start_time, type PlayRange } from "../project/play_range";

export const PLAYBACK_RATES = [0.25, 0.5, 0.75, 1, 1.25, 1.5, 2] as const;

/** The playback loop writes the store at most this often. */
export const STORE_WRITE_INTERVAL_MS = 1000 / 30;
/** A playhead moved by someone else further than this from the clock re-anchors it (the store keeps 2 decimals). */
const MOVED_PLAYHEAD_S = 0.01;

export interface TransportState {
  readonly playbackRate: number;
  readonly isLooping: boolean;
  /** Set by the timeline while the playhead is dragged: the clock holds still. */
  readonly isScrubbing: boolean;
  /** Where a frozen editor preview holds while outputs play. */
  readonly freezeTime: number;
}

export type TransportStore = Pick<ProjectStore, "getState" | "subscribe" | "setCurrentTime" | "setIsPlaying" | "togglePlayback">;

export interface TransportEnvironment {
  now?: () => number;
  requestFrame?: (callback: () => void) => number;
  cancelFrame?: (id: number) => void;
}

export interface EditorTransport {
  getState(): TransportState;
  subscribe(listener: () => void): () => void;
  /** Holds the current clock; read `.current` whenever the time is needed. */
  readonly clock: PlaybackClockHolder;
  /** The play range the clock runs in (its end is the clock's duration). */
  playRange(): PlayRange;
  togglePlayback(): void;
  toggleLoop(): void;
  moveToBeginning(): void;
  setPlaybackRate(rate: number): void;
  setScrubbing(scrubbing: boolean): void;
  /** Follows the store from now on (creating a transport has no effects). */
  start(): void;
  stop(): void;
}

interface Observed {
  playhead: number;
  running: boolean;
  rate: number;
  looping: boolean;
  range: PlayRange;
  playing: boolean;
  scrubbing: boolean;
}

export function create_editor_transport(store: TransportStore, env: TransportEnvironment = {}): EditorTransport {
  const now = env.now ?? now_ms;
  const requestFrame = env.requestFrame ?? ((callback: () => void) => requestAnimationFrame(callback));
  const cancelFrame = env.cancelFrame ?? ((id: number) => cancelAnimationFrame(id));

  const initial = store.getState();
  let state: TransportState = { playbackRate: 1, isLooping: false, isScrubbing: false, freezeTime: initial.currentTime };
  // Anchored again with the play range's loop start as soon as `start` runs.
  const clock: { current: PlaybackClock } = { current: create_playback_clock(initial.currentTime, initial.isPlaying, now()) };
  const listeners = new Set<() => void>();
  let observed: Observed | null = null;
  let loopToken = 0;
  let frameId: number | null = null;

  // The clock follows first, so that listeners read the new anchor.
  const set_state = (patch: Partial<TransportState>, refollow = false) => {
    state = { ...state, ...patch };
    if (refollow) follow();
    for (const listener of [...listeners]) listener();
  };

  const anchor = (time: number, playing: boolean, at: number, range: PlayRange) => {
    clock.current = create_playback_clock(time, playing, at, state.playbackRate, state.isLooping, range.loopStart);
  };

  // The playback loop's own writes of the playhead; any other change of it
  // while playing was made by someone else (a click on the timeline).
  let writing = false;
  const write_playhead = (time: number, options: { stopAtPlaybackEnd: boolean }) => {
    writing = true;
    try {
      store.setCurrentTime(time, options);
    } finally {
      writing = false;
    }
  };

  const stop_loop = () => {
    loopToken += 1;
    if (frameId !== null) cancelFrame(frameId);
    frameId = null;
  };

  const start_loop = () => {
    stop_loop();
    const token = loopToken;
    let lastWrite: number | null = null;
    const frame = () => {
      frameId = null;
      if (token !== loopToken || !observed) return;
      const n = now();
      const { range } = observed;
      const looping = state.isLooping;
      if (lastWrite === null) lastWrite = n;
      const a = read_playback_clock(clock.current, range.end, n);
      if (a >= range.end && looping) {
        // Only an empty loop range gets here: a looping clock wraps by itself.
        anchor(range.loopStart, true, n, range);
        write_playhead(range.loopStart, { stopAtPlaybackEnd: false });
        store.setIsPlaying(true);
      } else {
        if (n - lastWrite >= STORE_WRITE_INTERVAL_MS || a >= range.end) {
          lastWrite = n;
          write_playhead(a, { stopAtPlaybackEnd: !looping });
        }
        if (a >= range.end) return;
      }
      if (token === loopToken) frameId = requestFrame(frame);
    };
    frameId = requestFrame(frame);
  };

  // Re-anchors the clock and (re)starts the playback loop as the store and
  // the transport change.
  const follow = () => {
    const s = store.getState();
    const range = editor_play_range(s);
    const next: Observed = {
      playhead: s.currentTime,
      running: s.isPlaying && !state.isScrubbing,
      rate: state.playbackRate,
      looping: state.isLooping,
      range,
      playing: s.isPlaying,
      scrubbing: state.isScrubbing,
    };
    const last = observed;
    observed = next;
    const at = now();
    if (
      !last ||
      last.playhead !== next.playhead ||
      last.running !== next.running ||
      last.rate !== next.rate ||
      last.looping !== next.looping ||
      last.range.loopStart !== range.loopStart
    ) {
      if (!(last?.running && next.running)) {
        anchor(next.playhead, next.running, at, range);
      } else if (last.rate !== next.rate) {
        // A rate change while playing continues from where the clock is now.
        anchor(read_playback_clock(clock.current, last.range.end, at), true, at, range);
      } else if (last.playhead !== next.playhead && !writing && Math.abs(read_playback_clock(clock.current, range.end, at) - next.playhead) > MOVED_PLAYHEAD_S) {
        // Moved while playing: playback goes on from there, however far apart the frames come.
        anchor(next.playhead, true, at, range);
      }
    }
    const loopChanged =
      !last ||
      last.playing !== next.playing ||
      last.looping !== next.looping ||
      last.scrubbing !== next.scrubbing ||
      last.range.end !== range.end ||
      last.rate !== next.rate ||
      last.range.loopStart !== range.loopStart;
    if (loopChanged) {
      if (next.playing && !next.scrubbing && range.end > 0) start_loop();
      else stop_loop();
    }
  };

  let unsubscribe: (() => void) | null = null;
  const start = () => {
    if (unsubscribe) return;
    observed = null;
    unsubscribe = store.subscribe(follow);
    follow();
  };

  return {
    getState: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    clock,
    playRange: () => observed?.range ?? editor_play_range(store.getState()),
    togglePlayback() {
      const s = store.getState();
      if (!s.isPlaying) set_state({ freezeTime: playback_start_time(s) });
      store.togglePlayback();
    },
    toggleLoop() {
      const s = store.getState();
      const range = editor_play_range(s);
      const at = now();
      const running = s.isPlaying && !state.isScrubbing;
      const time = running ? read_playback_clock(clock.current, range.end, at) : s.currentTime;
      state = { ...state, isLooping: !state.isLooping };
      anchor(time, running, at, range);
      set_state({}, true);
    },
    moveToBeginning() {
      const s = store.getState();
      const range = editor_play_range(s);
      anchor(range.loopStart, s.isPlaying && !state.isScrubbing, now(), range);
      store.setCurrentTime(range.loopStart);
    },
    setPlaybackRate(rate) {
      if (!Number.isFinite(rate) || rate <= 0 || rate === state.playbackRate) return;
      set_state({ playbackRate: rate }, true);
    },
    setScrubbing(scrubbing) {
      if (scrubbing === state.isScrubbing) return;
      set_state({ isScrubbing: scrubbing }, true);
    },
    stop() {
      unsubscribe?.();
      unsubscribe = null;
      stop_loop();
    },
    start,
  };
}
