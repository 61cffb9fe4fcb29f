// The bake frame barrier: a video element does not show a frame just because
// its time was set, so a bake frame is drawn only once every video involved
// presents the frame for the target time (or is judged close enough by the
// approvals below). Every outcome is a result; only the retry limit fails a
// frame.
//
// Where the browser reports presented frames, only a frame presented since
// the element's last seek began, with a picture, counts: the end of a seek
// and a ready state of "current data" come before the picture (WebKit then
// uploads black), and WebKit reports a frame when a seek flushes the old
// picture, with the seek's target as its time. A frame for another time ends
// no wait either: a busy Chromium reports the picture from before the seek
// once the seek has ended, and the seek's own frame comes after it. An
// element is never played to make it present a frame (it would stand further
// on by the time it pauses): it is sought again, by less than the seek
// epsilon.
import { first_outcome } from "../engine/media_waits";

export const SEEK_EPSILON_S = 0.0005;
export const BARRIER_WAIT_MS = 5000;
export const BARRIER_RETRIES = 3;
export const FIRST_FRAME_TOLERANCE_S = 1 / 12;
export const NEAREST_FRAME_SLACK_S = 0.001;
export const BARRIER_POLL_MS = 50;
/** How long an element may take to present its frame before it is sought again. */
export const BARRIER_PULSE_DELAY_MS = 1000;
const NUDGE_S = 0.0002;

export type BarrierApproval = "rvfc-match" | "rvfc-first-frame" | "rvfc-nearest-frame" | "ready-state-frame" | "none";
export type BarrierStatus = "ready" | "source-missing" | "stale-token" | "seek-timeout" | "rvfc-timeout" | "media-time-mismatch";
type WaitOutcome = Exclude<BarrierApproval, "none"> | "rvfc-timeout" | "rvfc-mismatch" | "stale-token";

export interface VideoBarrierResult {
  clipId: string;
  sourceUrl: string;
  targetTime: number;
  currentTime: number;
  seeking: boolean;
  readyState: number;
  seeked: boolean;
  videoFrameCallback: boolean;
  rvfcReceived: boolean;
  frameTolerance: number;
  currentTimeDelta: number;
  mediaTimeDelta: number | null;
  mediaTime: number | null;
  presentedFrames: number | null;
  prepared: boolean;
  approval: BarrierApproval;
  status: BarrierStatus;
}

export type BakeLog = (message: string, details?: Record<string, unknown>) => void;

export interface BarrierContext {
  frameIndex: number;
  targetTime: number;
  sourceScope: string;
  log: BakeLog;
  /** Looks at the element's picture; `video_has_picture` by default. */
  hasPicture?: (video: HTMLVideoElement) => boolean;
}

interface Timing {
  currentTime: number;
  mediaTime: number | null;
  presentedFrames: number | null;
  targetTime: number;
}

type FrameCallbackVideo = HTMLVideoElement & {
  requestVideoFrameCallback?: (callback: (now: number, metadata: { mediaTime?: number; presentedFrames?: number }) => void) => number;
};

// Per element: the timing of its last prepared frame.
const memory = new WeakMap<HTMLVideoElement, { timing?: Timing }>();

function memory_of(video: HTMLVideoElement) {
  let entry = memory.get(video);
  if (!entry) {
    entry = {};
    memory.set(video, entry);
  }
  return entry;
}

interface PresentedFrame {
  mediaTime: number | null;
  presentedFrames: number | null;
}

// Per element, from its first barrier on: the frame it presented last since
// its last seek began (none until one is presented), and who waits for one.
interface PresentedFrames {
  latest: PresentedFrame | null;
  waiters: Set<() => void>;
}
const presented = new WeakMap<HTMLVideoElement, PresentedFrames>();

function presented_frames_of(video: FrameCallbackVideo): PresentedFrames {
  const known = presented.get(video);
  if (known) return known;
  const watched: PresentedFrames = { latest: null, waiters: new Set() };
  presented.set(video, watched);
  const forget = () => {
    watched.latest = null;
  };
  video.addEventListener("seeking", forget);
  const on_frame = (_now: number, metadata: { mediaTime?: number; presentedFrames?: number }) => {
    watched.latest = {
      mediaTime: typeof metadata.mediaTime === "number" ? metadata.mediaTime : null,
      presentedFrames: typeof metadata.presentedFrames === "number" ? metadata.presentedFrames : null,
    };
    video.requestVideoFrameCallback!(on_frame);
    for (const waiter of [...watched.waiters]) waiter();
  };
  video.requestVideoFrameCallback!(on_frame);
  return watched;
}

const has_current_frame = (video: HTMLVideoElement) => video.readyState >= HTMLMediaElement.HAVE_CURRENT_DATA;

// Whether the element has a picture to give: video frames are opaque, so a
// one-pixel draw of it stays transparent only without one. Without a 2D
// canvas there is nothing to look with.
let probe: CanvasRenderingContext2D | null | undefined;
export function video_has_picture(video: HTMLVideoElement): boolean {
  if (probe === undefined) {
    const canvas = document.createElement("canvas");
    canvas.width = 1;
    canvas.height = 1;
    probe = canvas.getContext("2d", { willReadFrequently: true });
  }
  if (!probe) return true;
  try {
    probe.clearRect(0, 0, 1, 1);
    probe.drawImage(video, 0, 0, 1, 1);
    return probe.getImageData(0, 0, 1, 1).data[3] > 0;
  } catch {
    return true;
  }
}
const APPROVALS = new Set<WaitOutcome>(["rvfc-match", "rvfc-first-frame", "rvfc-nearest-frame", "ready-state-frame"]);

export async function await_bake_video_frame(
  video: HTMLVideoElement | null | undefined,
  clipTime: number,
  clipDuration: number,
  tolerance: number,
  active: () => boolean,
  clipId: string,
  sourceUrl: string,
  context: BarrierContext,
): Promise<VideoBarrierResult> {
  const { log } = context;
  const started = performance.now();
  const base = { clipId, sourceUrl, frameTolerance: tolerance, frameIndex: context.frameIndex, bakeTargetTime: context.targetTime, sourceScope: context.sourceScope };
  if (!video) {
    log("bake video barrier source missing", base);
    return {
      clipId, sourceUrl, targetTime: clipTime, currentTime: 0, seeking: false, readyState: 0, seeked: false, videoFrameCallback: false,
      rvfcReceived: false, frameTolerance: tolerance, currentTimeDelta: Infinity, mediaTimeDelta: null, mediaTime: null,
      presentedFrames: null, prepared: false, approval: "none", status: "source-missing",
    };
  }
  const V = video as FrameCallbackVideo;
  const known = Number.isFinite(V.duration) && V.duration !== 0 ? V.duration : clipDuration;
  const target = Math.max(0, Math.min(clipTime, known));
  const supportsCallbacks = typeof V.requestVideoFrameCallback === "function";
  const frames = supportsCallbacks ? presented_frames_of(V) : null;
  log("bake video source acquired", { ...base, targetTime: target, readyState: V.readyState });
  let seeked = !V.seeking && Math.abs(V.currentTime - target) <= SEEK_EPSILON_S;
  let received = false;
  let mediaTime: number | null = null;
  let presentedFrames: number | null = null;

  const result = (outcome: WaitOutcome | "seek-failed"): VideoBarrierResult => {
    const isActive = active();
    let o = outcome;
    if (o === "rvfc-timeout" && !supportsCallbacks && ready_state_approves()) o = "ready-state-frame";
    const approved = APPROVALS.has(o as WaitOutcome);
    const prepared = isActive && seeked && approved && !V.seeking && has_current_frame(V);
    const status: BarrierStatus =
      !isActive || o === "stale-token"
        ? "stale-token"
        : prepared
          ? "ready"
          : seeked
            ? o === "rvfc-mismatch"
              ? "media-time-mismatch"
              : "rvfc-timeout"
            : "seek-timeout";
    const answer: VideoBarrierResult = {
      clipId,
      sourceUrl,
      targetTime: target,
      currentTime: V.currentTime,
      seeking: V.seeking,
      readyState: V.readyState,
      seeked,
      videoFrameCallback: supportsCallbacks,
      rvfcReceived: received,
      frameTolerance: tolerance,
      currentTimeDelta: Math.abs(V.currentTime - target),
      mediaTimeDelta: mediaTime === null ? null : Math.abs(mediaTime - target),
      mediaTime,
      presentedFrames,
      prepared,
      approval: prepared ? (o as BarrierApproval) : "none",
      status,
    };
    if (prepared) {
      const remembered = memory_of(V);
      const last = remembered.timing;
      const monotonic =
        !last ||
        target < last.targetTime ||
        (V.currentTime + SEEK_EPSILON_S >= last.currentTime &&
          (mediaTime === null || last.mediaTime === null || mediaTime + SEEK_EPSILON_S >= last.mediaTime) &&
          (presentedFrames === null || last.presentedFrames === null || presentedFrames >= last.presentedFrames));
      if (!monotonic) log("bake frame timing regression", { ...base, previous: last, currentTime: V.currentTime, mediaTime, presentedFrames, targetTime: target });
      remembered.timing = { currentTime: V.currentTime, mediaTime, presentedFrames, targetTime: target };
    }
    log("bake video frame barrier", { ...base, ...answer, waitMs: performance.now() - started });
    return answer;
  };

  function ready_state_approves(): boolean {
    return !V.seeking && has_current_frame(V) && Math.abs(V.currentTime - target) <= tolerance;
  }

  if (!active()) return result("stale-token");

  if (V.readyState < HTMLMediaElement.HAVE_METADATA) {
    log("bake video source readiness wait", { ...base, readyState: V.readyState });
    await first_outcome(V, { loadeddata: () => true, canplay: () => true, error: () => false }, BARRIER_WAIT_MS);
    if (!active()) return result("stale-token");
    if (V.readyState < HTMLMediaElement.HAVE_METADATA) return result("rvfc-timeout");
  }

  if (!V.paused) V.pause();
  if (!active()) return result("stale-token");

  seeked = !V.seeking && Math.abs(V.currentTime - target) <= SEEK_EPSILON_S;
  if (!seeked) {
    // The frame shown before the seek says nothing about the one to come.
    if (frames) frames.latest = null;
    V.currentTime = target;
    seeked = await first_outcome(V, { seeked: () => true, error: () => false }, BARRIER_WAIT_MS);
    if (!active()) seeked = false;
    if (seeked) log("bake video seek complete", { ...base, targetTime: target, currentTime: V.currentTime });
  }

  const outcome = await new Promise<WaitOutcome>((resolve) => {
    let ended = false;
    let mismatched = false;
    let pulsed = false;
    let startedPlaying = false;
    let pulseTimer: ReturnType<typeof setTimeout> | undefined;
    const listeners: [string, () => void][] = [];
    const end = (value: WaitOutcome) => {
      if (ended) return;
      ended = true;
      clearTimeout(timer);
      clearTimeout(pulseTimer);
      frames?.waiters.delete(on_presented);
      if (startedPlaying && !V.paused && active()) V.pause();
      for (const [name, listener] of listeners) V.removeEventListener(name, listener);
      resolve(value);
    };
    const timer = setTimeout(() => end(mismatched ? "rvfc-mismatch" : "rvfc-timeout"), BARRIER_WAIT_MS);
    const pulse = () => {
      if (ended) return;
      if (!active()) return end("stale-token");
      if (pulsed || !V.paused) return;
      pulsed = true;
      log("bake video RVFC play pulse", { ...base, targetTime: target, currentTime: V.currentTime });
      startedPlaying = true;
      V.play().catch(() => end(active() ? "rvfc-timeout" : "stale-token"));
    };
    const nudge = () => {
      if (ended) return;
      if (!active()) return end("stale-token");
      if (pulsed || V.seeking) return;
      pulsed = true;
      log("bake video frame nudge", { ...base, targetTime: target, currentTime: V.currentTime });
      frames!.latest = null;
      V.currentTime = Math.abs(V.currentTime - target) < NUDGE_S / 2 ? target + NUDGE_S : target;
    };
    // Waits for the element's next presented frame; it is sought again if none comes.
    const await_next_frame = () => {
      frames!.latest = null;
      frames!.waiters.add(on_presented);
      pulseTimer ??= setTimeout(nudge, BARRIER_PULSE_DELAY_MS);
    };
    // The frame the element presented since its seek began, judged for the target.
    const judge = (frame: PresentedFrame, announce: boolean) => {
      if (!active()) return end("stale-token");
      // A frame without a picture (a seek's flush): the picture comes with a later one.
      if (!(context.hasPicture ?? video_has_picture)(V)) {
        if (announce) log("bake video frame without picture", { ...base, targetTime: target, mediaTime: frame.mediaTime, presentedFrames: frame.presentedFrames });
        return await_next_frame();
      }
      received = true;
      mediaTime = frame.mediaTime;
      presentedFrames = frame.presentedFrames;
      const currentDelta = Math.abs(V.currentTime - target);
      const mediaDelta = mediaTime === null ? null : Math.abs(mediaTime - target);
      if (announce) log("bake video RVFC received", { ...base, targetTime: target, mediaTime, presentedFrames, currentTimeDelta: currentDelta, mediaTimeDelta: mediaDelta });
      let approval: WaitOutcome | null = null;
      if ((mediaDelta === null || mediaDelta <= tolerance) && currentDelta <= tolerance) approval = "rvfc-match";
      else if (target === 0 && mediaDelta !== null && mediaDelta <= FIRST_FRAME_TOLERANCE_S && currentDelta <= FIRST_FRAME_TOLERANCE_S) approval = "rvfc-first-frame";
      else if (mediaDelta !== null && mediaDelta <= 2 * tolerance + NEAREST_FRAME_SLACK_S) approval = "rvfc-nearest-frame";
      if (approval && !V.seeking && has_current_frame(V)) return end(approval);
      log("bake video frame for another time", { ...base, targetTime: target, mediaTime, presentedFrames, currentTimeDelta: currentDelta, mediaTimeDelta: mediaDelta });
      mismatched = true;
      await_next_frame();
    };
    function on_presented() {
      if (ended || !frames?.latest || V.seeking) return;
      judge(frames.latest, true);
    }
    const check = () => {
      if (ended) return;
      if (!active()) return end("stale-token");
      if (!has_current_frame(V) || V.seeking) return;
      if (!frames) {
        // Without presented frames there is nothing to wait for: a played
        // moment, then the ready state at the time limit.
        setTimeout(pulse, 0);
        return;
      }
      if (frames.latest) return judge(frames.latest, false);
      await_next_frame();
    };
    for (const name of ["loadeddata", "canplay", "seeked"]) {
      listeners.push([name, check]);
      V.addEventListener(name, check);
    }
    const on_error = () => end("rvfc-timeout");
    listeners.push(["error", on_error]);
    V.addEventListener("error", on_error);
    check();
  });
  return result(outcome);
}

/** One video the frame needs, as the layer renderer has it now. */
export interface BarrierClip {
  clipId: string;
  element: HTMLVideoElement | null;
  clipTime: number;
  clipDuration: number;
  sourceUrl: string;
}

export interface BakeBarrierRun {
  key: string;
  frameIndex: number;
  targetTime: number;
  sourceScope: string;
  fps: number;
  /** False once a newer token or an unmount replaced this run. */
  isCurrent(): boolean;
  /** Synchronises the media elements with the active clips and answers the video clips. */
  barrierClips(): BarrierClip[];
  /** The renderer draws only while the readiness key is the current key. */
  setReadiness(readiness: { key: string; results: VideoBarrierResult[] } | null): void;
  requestRedraw(): void;
  /** The key the renderer last delivered a canvas for. */
  renderedKey(): string | null;
  /** The frame-rendered callback with no canvas: the bake fails the frame. */
  giveUp(): void;
  log: BakeLog;
  sleep?: (ms: number) => Promise<void>;
}

// The layer renderer's part: run whenever its bake token or scope changes.
// Videos that are not ready are tried up to four times; a renderer that
// never calls back is retried until the bake's own frame time-out.
export async function run_bake_frame_barrier(run: BakeBarrierRun): Promise<void> {
  const sleep = run.sleep ?? ((ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms)));
  const context: BarrierContext = { frameIndex: run.frameIndex, targetTime: run.targetTime, sourceScope: run.sourceScope, log: run.log };
  run.setReadiness(null);
  let retries = 0;
  for (;;) {
    if (!run.isCurrent()) return;
    const clips = run.barrierClips();
    const results: VideoBarrierResult[] = [];
    for (const clip of clips) {
      const tolerance = 0.5 / run.fps;
      results.push(await await_bake_video_frame(clip.element, clip.clipTime, clip.clipDuration, tolerance, run.isCurrent, clip.clipId, clip.sourceUrl, context));
      if (!run.isCurrent()) return;
    }
    const prepared = results.every((result) => result.prepared);
    run.log("bake frame barrier complete", {
      key: run.key,
      clipCount: clips.length,
      approvals: results.map((result) => result.approval),
      mediaTimeDeltas: results.map((result) => result.mediaTimeDelta),
      retries,
      prepared,
      results,
    });
    if (prepared) {
      run.setReadiness({ key: run.key, results });
      run.requestRedraw();
      const deadline = performance.now() + BARRIER_WAIT_MS;
      while (run.isCurrent() && run.renderedKey() !== run.key && performance.now() < deadline) await sleep(BARRIER_POLL_MS);
      if (!run.isCurrent() || run.renderedKey() === run.key) return;
      run.log("bake renderer callback timeout; retrying barrier", { key: run.key, retries });
      run.setReadiness(null);
      retries += 1;
      run.requestRedraw();
      continue;
    }
    if (retries >= BARRIER_RETRIES) {
      run.log("bake frame barrier retry limit reached", { key: run.key, statuses: results.map((result) => result.status) });
      run.giveUp();
      return;
    }
    run.setReadiness(null);
    retries += 1;
    run.requestRedraw();
    await sleep(BARRIER_POLL_MS);
  }
}
