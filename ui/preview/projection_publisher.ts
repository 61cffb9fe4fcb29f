// When the editor tells its output windows something: a full snapshot when
// the project or a playback setting changes, otherwise the clock, about once
// a second while playing (the windows run their own clock in between) and up
// to 60 times a second while paused (scrubbing). Every message carries the
// editor's clock as read when it is sent, and when it was read, so a window
// that gets it late still knows where the show is now.
import type { Project, RenderQuality, Sequence } from "../project/model";
import { read_playback_clock, shared_clock_ms, type PlaybackClock } from "../engine/playback_clock";
import { publish_full_snapshot, publish_runtime_clock, type RevisionCounter } from "./projection_protocol";

export interface PublishInputs {
  project: Project;
  /** From `published_clock_time`: read at send, held at the last frame when stopped there. */
  time: number;
  /** When `time` was read, on the shared clock. */
  clockReadAt: number;
  /** Playing and not seeking. */
  isPlaying: boolean;
  isLooping: boolean;
  playbackRate: number;
  outputQuality: RenderQuality;
  nativeRenderEnabled: boolean;
}

/** A jump either way beyond this is sent at once. */
const JUMP_S = 0.25;
const PLAYING_CLOCK_MS = 1000;
const PAUSED_CLOCK_MS = 1000 / 60;
const TIME_STEP_S = 0.001;

/** Paused at or past the end without looping, the windows keep the last frame. */
export function hold_last_frame_time(time: number, isPlaying: boolean, isLooping: boolean, end: number, sequence: Pick<Sequence, "fps"> | null | undefined): number {
  if (isPlaying || isLooping || !(end > 0) || time < end) return time;
  const frame = sequence && sequence.fps > 0 ? 1 / sequence.fps : 1 / 60;
  return Math.max(0, end - Math.min(frame, end));
}

/**
 * The time to send now: while playing the editor's clock read at this
 * moment (the store only has the playback loop's last write, up to a frame
 * of a busy page old, or more), else the store's time.
 */
export interface ClockReading {
  clock: PlaybackClock;
  /** The range the clock runs in (its duration). */
  clockEnd: number;
  storeTime: number;
  isPlaying: boolean;
  isLooping: boolean;
  /** The active sequence's end, where a stopped show holds its last frame. */
  end: number;
  sequence: Pick<Sequence, "fps"> | null | undefined;
}

export function published_clock_time(
  { clock, clockEnd, storeTime, isPlaying, isLooping, end, sequence }: ClockReading,
  pageNow: number = performance.now(),
  sharedNow: number = shared_clock_ms(),
): { time: number; clockReadAt: number } {
  const time = isPlaying && clock.isPlaying ? read_playback_clock(clock, clockEnd > 0 ? clockEnd : Number.POSITIVE_INFINITY, pageNow) : storeTime;
  return { time: hold_last_frame_time(time, isPlaying, isLooping, end, sequence), clockReadAt: sharedNow };
}

export function create_projection_publisher(counter: RevisionCounter, now: () => number = () => performance.now()) {
  let published: (Omit<PublishInputs, "project"> & { project: Project | null; at: number }) | null = null;

  const full = (inputs: PublishInputs, at = now()) => {
    publish_full_snapshot(
      counter,
      inputs.project,
      inputs.time,
      inputs.isPlaying,
      inputs.isLooping,
      inputs.outputQuality,
      inputs.nativeRenderEnabled,
      inputs.playbackRate,
      inputs.clockReadAt,
    );
    published = { ...inputs, at };
  };

  return {
    /** The send rules, for every change while output windows are open. */
    update(inputs: PublishInputs): "full" | "clock" | null {
      const last = published;
      if (
        !last ||
        last.project !== inputs.project ||
        last.isLooping !== inputs.isLooping ||
        last.isPlaying !== inputs.isPlaying ||
        last.nativeRenderEnabled !== inputs.nativeRenderEnabled ||
        last.outputQuality !== inputs.outputQuality ||
        last.playbackRate !== inputs.playbackRate
      ) {
        full(inputs);
        return "full";
      }
      const t = now();
      const moved = Math.abs(inputs.time - last.time) > TIME_STEP_S;
      const jumpedBack = inputs.time < last.time - JUMP_S;
      // A seek forward while playing: the windows would run on from the old
      // time until the next once-a-second clock.
      const jumpedAhead = inputs.isPlaying && inputs.time > last.time + ((t - last.at) / 1000) * inputs.playbackRate + JUMP_S;
      const due = t - last.at >= (inputs.isPlaying ? PLAYING_CLOCK_MS : PAUSED_CLOCK_MS);
      if (!moved || !(jumpedBack || jumpedAhead || due)) return null;
      publish_runtime_clock(counter, inputs.time, inputs.isPlaying, inputs.isLooping, inputs.playbackRate, inputs.clockReadAt);
      published = { ...last, time: inputs.time, isLooping: inputs.isLooping, at: t };
      return "clock";
    },
    /** A window said it is ready: it gets a fresh full snapshot. */
    answer_ready(inputs: PublishInputs, arrivedAt = now()): void {
      full(inputs, arrivedAt);
    },
    publish_full(inputs: PublishInputs): void {
      full(inputs);
    },
  };
}

export type ProjectionPublisher = ReturnType<typeof create_projection_publisher>;
