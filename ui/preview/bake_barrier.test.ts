import { afterEach, describe, expect, it, vi } from "vitest";
import { await_bake_video_frame, run_bake_frame_barrier, type BarrierClip, type VideoBarrierResult } from "./bake_barrier";

// A video element that lands `landing` seconds past where it is sent and
// presents frames `mediaOffset` from its current time once it plays.
class FakeVideo extends EventTarget {
  readyState = 4;
  duration = 10;
  paused = true;
  seeking = false;
  private time = 0;
  private callbacks = new Map<number, (now: number, metadata: { mediaTime: number; presentedFrames: number }) => void>();
  private presented = 0;
  private handles = 0;
  constructor(
    private landing = 0,
    private mediaOffset = 0,
  ) {
    super();
    // away from every target, so each barrier seeks
    this.time = 5;
  }
  get currentTime() {
    return this.time;
  }
  set currentTime(value: number) {
    this.seeking = true;
    setTimeout(() => {
      this.time = value + this.landing;
      this.seeking = false;
      this.dispatchEvent(new Event("seeked"));
    }, 1);
  }
  play() {
    this.paused = false;
    setTimeout(() => {
      this.presented += 1;
      for (const [handle, callback] of [...this.callbacks]) {
        this.callbacks.delete(handle);
        callback(0, { mediaTime: this.time + this.mediaOffset, presentedFrames: this.presented });
      }
    }, 1);
    return Promise.resolve();
  }
  pause() {
    this.paused = true;
  }
  requestVideoFrameCallback(callback: (now: number, metadata: { mediaTime: number; presentedFrames: number }) => void) {
    this.handles += 1;
    this.callbacks.set(this.handles, callback);
    return this.handles;
  }
  cancelVideoFrameCallback(handle: number) {
    this.callbacks.delete(handle);
  }
}

const context = { frameIndex: 0, targetTime: 0, sourceScope: "output-bake:0:out1", log: () => {} };
const wait = (video: FakeVideo | null, time: number, fps = 30) =>
  await_bake_video_frame(video as unknown as HTMLVideoElement, time, 10, 0.5 / fps, () => true, "clip", "url", context);

afterEach(() => vi.useRealTimers());

describe("await_bake_video_frame", () => {
  it.each<[string, number, number, number, Partial<VideoBarrierResult>]>([
    ["a seek that lands on the frame", 2, 0, 0, { status: "ready", approval: "ready-state-frame", prepared: true }],
    ["a first frame 1/15 s off at time 0", 0, 1 / 15, 0, { status: "ready", approval: "rvfc-first-frame" }],
    ["a frame 0.1 s off at time 0", 0, 0.1, 0, { status: "media-time-mismatch", approval: "none", prepared: false }],
    ["a presented frame one frame away", 1, 1 / 30, 0, { status: "ready", approval: "rvfc-nearest-frame" }],
    ["a presented frame two frames away", 1, 1 / 30, 1 / 30, { status: "media-time-mismatch" }],
  ])("%s", async (_, time, landing, mediaOffset, expected) => {
    expect(await wait(new FakeVideo(landing, mediaOffset), time)).toMatchObject(expected);
  });

  it("without an element answers source-missing", async () => {
    expect(await wait(null, 1)).toMatchObject({ status: "source-missing", prepared: false, currentTimeDelta: Infinity });
  });

  it("a source that never loads gives up after the readiness wait", async () => {
    vi.useFakeTimers();
    const video = new FakeVideo();
    video.readyState = 0;
    const answer = wait(video, 2);
    await vi.advanceTimersByTimeAsync(5000);
    expect(await answer).toMatchObject({ status: "seek-timeout", prepared: false });
  });

  it("a replaced barrier answers stale-token", async () => {
    const answer = await await_bake_video_frame(new FakeVideo() as unknown as HTMLVideoElement, 1, 10, 1 / 60, () => false, "c", "u", context);
    expect(answer.status).toBe("stale-token");
  });
});

describe("run_bake_frame_barrier", () => {
  function run(clips: BarrierClip[], deliver: boolean) {
    let rendered: string | null = null;
    const readiness: (string | null)[] = [];
    const gaveUp = vi.fn();
    const done = run_bake_frame_barrier({
      key: "k",
      frameIndex: 0,
      targetTime: 1,
      sourceScope: "s",
      fps: 30,
      isCurrent: () => true,
      barrierClips: () => clips,
      setReadiness: (value) => readiness.push(value?.key ?? null),
      requestRedraw: () => {
        if (deliver && readiness.at(-1) === "k") rendered = "k";
      },
      renderedKey: () => rendered,
      giveUp: gaveUp,
      log: () => {},
      sleep: () => Promise.resolve(),
    });
    return { done, readiness, gaveUp };
  }

  it("a frame without videos is drawn at once", async () => {
    const { done, readiness, gaveUp } = run([], true);
    await done;
    expect(readiness).toEqual([null, "k"]);
    expect(gaveUp).not.toHaveBeenCalled();
  });

  it("videos that never get ready are tried four times, then the frame fails", async () => {
    const { done, readiness, gaveUp } = run([{ clipId: "c", element: null, clipTime: 1, clipDuration: 2, sourceUrl: "u" }], true);
    await done;
    expect(gaveUp).toHaveBeenCalledTimes(1);
    expect(readiness).toEqual([null, null, null, null]);
  });
});
