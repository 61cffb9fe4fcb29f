import { afterEach, describe, expect, it, vi } from "vitest";
import { await_bake_video_frame, run_bake_frame_barrier, type BarrierClip, type VideoBarrierResult } from "./bake_barrier";

// A video element that lands `landing` seconds past where it is sent and
// presents frames `mediaOffset` from its current time: after a seek once
// `presentAfterSeekMs` have passed (never when null; not for its first
// `silentSeeks` seeks), and when it plays.
// `shown` is the time of the picture it has, null between a seek and its frame.
// With `flushesOnSeek` it reports a frame while seeking, with the target as
// its time and no picture, as WebKit does when a seek flushes its frame.
// With `reportsLate` the frame it shows is reported only once its next seek
// has ended, with its old time, as a busy Chromium does; it keeps that
// picture through the seek.
class FakeVideo extends EventTarget {
  flushesOnSeek = false;
  reportsLate = false;
  silentSeeks = 0;
  readyState = 4;
  duration = 10;
  paused = true;
  seeking = false;
  shown: number | null = null;
  private time = 0;
  private callbacks = new Map<number, (now: number, metadata: { mediaTime: number; presentedFrames: number }) => void>();
  private presented = 0;
  private handles = 0;
  constructor(
    private landing = 0,
    private mediaOffset = 0,
    private presentAfterSeekMs: number | null = 0,
  ) {
    super();
    // away from every target, so each barrier seeks
    this.time = 5;
  }
  get currentTime() {
    return this.time;
  }
  set currentTime(value: number) {
    const late = this.reportsLate ? this.time : null;
    this.reportsLate = false;
    this.seeking = true;
    if (late === null) this.shown = null;
    this.dispatchEvent(new Event("seeking"));
    if (this.flushesOnSeek) setTimeout(() => this.present(value, false), 0);
    setTimeout(() => {
      this.time = value + this.landing;
      this.seeking = false;
      this.dispatchEvent(new Event("seeked"));
      if (late !== null) setTimeout(() => this.present(late, this.shown !== null), 0);
      if (this.silentSeeks > 0) this.silentSeeks -= 1;
      else if (this.presentAfterSeekMs !== null) setTimeout(() => this.present(), this.presentAfterSeekMs);
    }, 1);
  }
  private present(time = this.time, picture = true) {
    this.presented += 1;
    if (picture) this.shown = time;
    for (const [handle, callback] of [...this.callbacks]) {
      this.callbacks.delete(handle);
      callback(0, { mediaTime: time + this.mediaOffset, presentedFrames: this.presented });
    }
  }
  play() {
    this.paused = false;
    setTimeout(() => this.present(), 1);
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

const context = {
  frameIndex: 0,
  targetTime: 0,
  sourceScope: "output-bake:0:out1",
  log: () => {},
  hasPicture: (video: HTMLVideoElement) => (video as unknown as FakeVideo).shown !== null,
};
const wait = (video: FakeVideo | null, time: number, fps = 30) =>
  await_bake_video_frame(video as unknown as HTMLVideoElement, time, 10, 0.5 / fps, () => true, "clip", "url", context);

afterEach(() => vi.useRealTimers());

describe("await_bake_video_frame", () => {
  it.each<[string, number, number, number, Partial<VideoBarrierResult>]>([
    ["a seek that lands on the frame", 2, 0, 0, { status: "ready", approval: "rvfc-match", prepared: true }],
    ["a first frame 1/15 s off at time 0", 0, 1 / 15, 0, { status: "ready", approval: "rvfc-first-frame" }],
    ["a frame 0.1 s off at time 0", 0, 0.1, 0, { status: "media-time-mismatch", approval: "none", prepared: false }],
    ["a presented frame one frame away", 1, 1 / 30, 0, { status: "ready", approval: "rvfc-nearest-frame" }],
    ["a presented frame two frames away", 1, 1 / 30, 1 / 30, { status: "media-time-mismatch" }],
  ])("%s", async (_, time, landing, mediaOffset, expected) => {
    vi.useFakeTimers();
    const answer = wait(new FakeVideo(landing, mediaOffset), time);
    await vi.advanceTimersByTimeAsync(6000);
    expect(await answer).toMatchObject(expected);
  });

  // The seek ends and the element reports its current data before it has
  // the picture: a frame drawn then is black.
  // Played, it would stand a frame further on when it presents: it is only sought.
  // A frame reported late, from before the seek, is not the seek's own.
  it.each<[string, number | null, number, boolean, Partial<VideoBarrierResult>]>([
    ["waits for a frame presented late after the seek", 300, 0, false, { status: "ready", approval: "rvfc-match", prepared: true }],
    ["seeks again, never plays, when a seek presents nothing", 0, 1, false, { status: "ready", approval: "rvfc-match", prepared: true }],
    ["is not prepared without any presented frame", null, 0, false, { status: "rvfc-timeout", approval: "none", prepared: false }],
    ["waits past a late report of the frame before the seek", 300, 0, true, { status: "ready", approval: "rvfc-match", prepared: true }],
    ["seeks again after a late report when the seek presents nothing", 0, 1, true, { status: "ready", approval: "rvfc-match", prepared: true }],
  ])("%s", async (_, presentAfterSeekMs, silentSeeks, reportsLate, expected) => {
    vi.useFakeTimers();
    const video = new FakeVideo(0, 0, presentAfterSeekMs);
    video.silentSeeks = silentSeeks;
    if (reportsLate) {
      // it shows the picture of where it stands, its frame not yet reported
      video.reportsLate = true;
      video.shown = video.currentTime;
    }
    let shownWhenAnswered: number | null | undefined;
    const answer = wait(video, 2).then((result) => {
      shownWhenAnswered = video.shown;
      return result;
    });
    await vi.advanceTimersByTimeAsync(6000);
    const result = await answer;
    expect(result).toMatchObject(expected);
    if (result.prepared) expect(shownWhenAnswered).toBeCloseTo(2, 3);
  });

  it("a frame reported while seeking does not stand for the picture after it", async () => {
    vi.useFakeTimers();
    const video = new FakeVideo(0, 0, 300);
    video.flushesOnSeek = true;
    let shownWhenAnswered: number | null | undefined;
    const answer = wait(video, 2).then((result) => {
      shownWhenAnswered = video.shown;
      return result;
    });
    await vi.advanceTimersByTimeAsync(6000);
    expect(await answer).toMatchObject({ status: "ready", approval: "rvfc-match" });
    expect(shownWhenAnswered).toBe(2);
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

  it("a video whose picture never comes fails the frame instead of drawing it", async () => {
    vi.useFakeTimers();
    const video = new FakeVideo(0, 0, null) as unknown as HTMLVideoElement;
    const { done, readiness, gaveUp } = run([{ clipId: "c", element: video, clipTime: 1, clipDuration: 2, sourceUrl: "u" }], true);
    await vi.advanceTimersByTimeAsync(4 * 6000);
    await done;
    expect(gaveUp).toHaveBeenCalledTimes(1);
    expect(readiness).not.toContain("k");
  });

  it("videos that never get ready are tried four times, then the frame fails", async () => {
    const { done, readiness, gaveUp } = run([{ clipId: "c", element: null, clipTime: 1, clipDuration: 2, sourceUrl: "u" }], true);
    await done;
    expect(gaveUp).toHaveBeenCalledTimes(1);
    expect(readiness).toEqual([null, null, null, null]);
  });
});
