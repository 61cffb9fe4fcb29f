// What the native engine is told while the output windows render natively:
// the active sequence at the time the windows are given, at the output
// quality. While paused every move of the playhead goes out. While playing
// the editor's clock goes out every frame of 30 fps (once the engine has
// taken the reading before), and at once when what
// the engine shows changes (project, play state, quality, rate, sequence,
// source, the clips at the playhead and their fades; not a bake's progress
// record) or the playhead leaves its course (a seek, a loop wrap): the
// engine keeps its own clock on these readings, whatever holds it. Nothing
// goes out while an alpha WebM clip that must not play natively is on: the
// windows draw it.
import type { Project, RenderQuality, Sequence } from "../project/model";
import { native_active_clips_key, same_native_show, sync_native_timeline, type Invoke, type NativeSourcePreference } from "../project/native_timeline";
import { webm_alpha_native_fallback } from "./native_eligibility";

export interface NativeOutputSyncInputs {
  project: Project;
  sequence: Sequence;
  /** The time the windows are given (`hold_last_frame_time`). */
  time: number;
  /** Playing and not seeking. */
  isPlaying: boolean;
  outputQuality: RenderQuality;
  playbackRate: number;
  preference: NativeSourcePreference;
  nativeWebmAlphaEnabled: boolean;
}

export type NativeOutputSyncResult = "sync" | "held" | null;

/** Further from the engine's course than this, the playhead has jumped. */
const JUMP_S = 0.25;
const TIME_STEP_S = 0.001;
/** While playing, the clock goes out at least this often. */
export const CLOCK_RESEND_MS = 1000 / 30;
// Updates come with the store's playhead writes, one every 1000/30 ms of a
// page's frames: a write that comes a little early still goes out.
const RESEND_SLACK_MS = 4;

interface Synced extends NativeOutputSyncInputs {
  clips: string;
  at: number;
}

// A change goes out at once; a reading that is only due waits for the
// engine to have taken the one before, so a busy host is not flooded.
type Reason = "change" | "due" | null;

function differs(last: Synced, inputs: NativeOutputSyncInputs, clips: string, now: number): Reason {
  if (
    !same_native_show(last.project, inputs.project) ||
    last.sequence !== inputs.sequence ||
    last.isPlaying !== inputs.isPlaying ||
    last.outputQuality !== inputs.outputQuality ||
    last.playbackRate !== inputs.playbackRate ||
    last.preference !== inputs.preference
  ) {
    return "change";
  }
  if (!inputs.isPlaying) return Math.abs(inputs.time - last.time) > TIME_STEP_S ? "change" : null;
  const rate = Number.isFinite(last.playbackRate) && last.playbackRate > 0 ? last.playbackRate : 1;
  const course = last.time + ((now - last.at) / 1000) * rate;
  if (clips !== last.clips || Math.abs(inputs.time - course) > JUMP_S) return "change";
  return now - last.at >= CLOCK_RESEND_MS - RESEND_SLACK_MS ? "due" : null;
}

/** `onIssue` gets the banner text of a failed send. */
export function create_native_output_sync(invoke: Invoke, onIssue: (text: string) => void, now: () => number = () => performance.now()) {
  let synced: Synced | null = null;
  let unanswered = 0;
  return {
    /** For every change while the windows render natively and a sequence is active. */
    update(inputs: NativeOutputSyncInputs): NativeOutputSyncResult {
      const { project, sequence, time } = inputs;
      if (webm_alpha_native_fallback(project.surfaces, sequence, time, project.mediaItems, project.sequences, inputs.nativeWebmAlphaEnabled)) {
        return "held";
      }
      const clips = native_active_clips_key(project, sequence, time);
      const at = now();
      if (synced) {
        const reason = differs(synced, inputs, clips, at);
        if (reason === null || (reason === "due" && unanswered > 0)) return null;
      }
      synced = { ...inputs, clips, at };
      unanswered += 1;
      void sync_native_timeline(
        invoke,
        project,
        sequence,
        time,
        inputs.isPlaying,
        { quality: inputs.outputQuality, rate: inputs.playbackRate, preference: inputs.preference },
        (message) => onIssue(`Native engine sync failed: ${message}`),
      ).finally(() => {
        unanswered -= 1;
      });
      return "sync";
    },
    /** The windows closed or stopped rendering natively: the next update sends at once. */
    reset(): void {
      synced = null;
    },
  };
}

export type NativeOutputSync = ReturnType<typeof create_native_output_sync>;
