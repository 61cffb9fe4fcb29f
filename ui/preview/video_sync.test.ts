import { describe, expect, it } from "vitest";
import {
  correct_playing_drift,
  drift_rate,
  expected_seek_ms,
  FIRST_SEEK_MS,
  forget_drift,
  new_drift_state,
  RATE_NUDGE_MAX,
  RATE_START_S,
  SEEK_GIVE_UP_MS,
  start_at_clock,
  type DriftState,
} from "./video_sync";

// Just what the sync reads and writes of a media element.
type FakeVideo = HTMLVideoElement & { seeking: boolean; paused: boolean };
function element(currentTime: number, extra: Partial<FakeVideo> = {}): FakeVideo {
  return { readyState: HTMLMediaElement.HAVE_ENOUGH_DATA, paused: false, seeking: false, currentTime, duration: 60, playbackRate: 1, ...extra } as FakeVideo;
}
const timing = (clipTime: number) => ({ clipTime, clipDuration: 60 });

// One seek while playing, from asking it at `askedAt` (clip time `from`)
// until the element plays on `tookMs` later from where it was sent; the page
// looks again 40 ms after that. Answers where it was sent.
function seek_once(video: FakeVideo, state: DriftState, from: number, askedAt: number, tookMs: number): number {
  video.currentTime = from - 1;
  correct_playing_drift(video, timing(from), state, askedAt);
  const sentTo = video.currentTime;
  video.seeking = true;
  correct_playing_drift(video, timing(from + 0.1), state, askedAt + 100);
  video.seeking = false;
  const landedAt = askedAt + tookMs - 200;
  correct_playing_drift(video, timing(from + (landedAt - askedAt) / 1000), state, landedAt);
  video.currentTime = sentTo + 0.04;
  correct_playing_drift(video, timing(from + (tookMs + 40) / 1000), state, askedAt + tookMs + 40);
  // One that landed far off sent a second seek at once; the next case
  // starts without it.
  state.seek = null;
  return sentTo;
}

describe("rate-based drift correction", () => {
  it.each([
    ["on time", 0, 1, 1, 1],
    ["within a frame", 0.03, 1, 1, 1],
    ["more than a frame ahead plays slower", 0.05, 1, 1, 0.9],
    ["more than a frame behind plays faster", -0.05, 1, 1, 1.1],
    ["a tenth of a second behind is taken up in half a second", -0.1, 1, 1, 1.2],
    ["far ahead by no more than the largest nudge", 0.29, 1, 1, 1 - RATE_NUDGE_MAX],
    ["a nudge half the wanted one is kept", -0.1, 1, 1.1, 1.1],
    ["a nudge too small for a grown drift is raised", -0.25, 1, 1.1, 1.25],
    ["a large nudge steps down as the drift shrinks", -0.04, 1, 1.25, 1.08],
    ["within a frame, a nudge too large returns", -0.02, 1, 1.25, 1],
    ["within a frame, still taking up drift, keeps its nudge", 0.02, 1, 0.95, 0.95],
    ["within a frame, nudged the wrong way, returns", -0.02, 1, 0.95, 1],
    ["taken up, returns", 0.005, 1, 0.95, 1],
    ["relative to the show's rate", -0.05, 2, 2, 2.2],
    ["a bad show rate counts as 1", 0.05, Number.NaN, 1, 0.9],
  ])("%s", (_name, drift, base, current, rate) => {
    expect(drift_rate(drift, base, current)).toBeCloseTo(rate, 6);
  });

  it("changes a playing element's rate instead of seeking it, and seeks only a large drift", () => {
    const state = new_drift_state();
    const video = element(10.1);
    correct_playing_drift(video, timing(10), state, 0);
    expect(video.currentTime).toBe(10.1);
    expect(video.playbackRate).toBeCloseTo(0.8, 6);
    video.currentTime = 10.005;
    correct_playing_drift(video, timing(10), state, 100);
    expect(video.playbackRate).toBe(1);
    video.currentTime = 9.5;
    correct_playing_drift(video, timing(10), state, 200);
    expect(video.currentTime).toBe(10 + FIRST_SEEK_MS / 1000);
    expect(state.seek).not.toBeNull();
  });

  // An element whose time runs at its own rate, corrected at every
  // evaluation (as often as the page renders): how long until it is within a
  // frame of its clip, and how often its rate was changed.
  function take_up(drift: number, everyMs: number) {
    const state = new_drift_state();
    const video = element(10 + drift);
    let clip = 10;
    let changes = 0;
    let worstAfter = 0;
    let within: number | null = null;
    for (let t = 0; t <= 4000; t += everyMs) {
      const before = video.playbackRate;
      correct_playing_drift(video, timing(clip), state, t);
      if (video.playbackRate !== before) changes += 1;
      const off = Math.abs(video.currentTime - clip);
      if (within === null && off <= RATE_START_S) within = t;
      else if (within !== null) worstAfter = Math.max(worstAfter, off);
      video.currentTime += (everyMs / 1000) * video.playbackRate;
      clip += everyMs / 1000;
    }
    return { within, changes, worstAfter, seeks: state.seek };
  }

  it.each([
    ["0.29 s behind, a page rendering 30 times a second", -0.29, 33],
    ["0.29 s ahead, a page rendering 30 times a second", 0.29, 33],
    ["0.29 s behind, a busy page rendering 5 times a second", -0.29, 200],
    ["0.1 s ahead, a busy page rendering 5 times a second", 0.1, 200],
  ])("takes up %s within about a second, by a few rate changes, and stays within a frame", (_name, drift, everyMs) => {
    const result = take_up(drift, everyMs);
    expect(result.seeks).toBeNull();
    expect(result.within).not.toBeNull();
    expect(result.within!).toBeLessThanOrEqual(1600);
    expect(result.changes).toBeLessThanOrEqual(4);
    expect(result.worstAfter).toBeLessThanOrEqual(RATE_START_S);
  });
});

describe("seeks while playing aim where the clock will be", () => {
  it("learns each element's seek times, slow ones too, and aims by their median", () => {
    const state = new_drift_state();
    const video = element(0);
    // The first seek has only a first guess to go by.
    expect(seek_once(video, state, 5, 0, 800)).toBe(5 + FIRST_SEEK_MS / 1000);
    expect(expected_seek_ms(state)).toBeCloseTo(800, 6);
    // The next aims 0.8 s ahead.
    expect(seek_once(video, state, 20, 10000, 4500)).toBeCloseTo(20.8, 6);
    // A seek slower than 3 s counts like any other.
    expect(state.seekMs.map(Math.round)).toEqual([800, 4500]);
    seek_once(video, state, 30, 20000, 700);
    // One slow seek among fast ones does not send the next 4.5 s ahead.
    expect(seek_once(video, state, 40, 30000, 700)).toBeCloseTo(40.8, 6);
    expect(expected_seek_ms(state)).toBeCloseTo(750, 6);
  });

  // An element on a machine whose seeks take `seekMs`: set while playing, it
  // seeks that long from where it was sent, then plays on; the page looks
  // at it every `everyMs` as the clock runs from 5 s, the element at 1 s.
  function after_a_jump(seekMs: number, everyMs: number) {
    const state = new_drift_state();
    const video = element(1);
    let clock = 5;
    let seeks = 0;
    let seekEnds = 0;
    for (let t = 0; t <= 4000; t += everyMs) {
      const before = video.currentTime;
      correct_playing_drift(video, timing(clock), state, t);
      if (video.currentTime !== before) [seeks, seekEnds, video.seeking] = [seeks + 1, t + seekMs, true];
      const next = t + everyMs;
      const played = video.seeking ? Math.max(0, next - seekEnds) : everyMs;
      if (next >= seekEnds) video.seeking = false;
      video.currentTime += (played / 1000) * video.playbackRate;
      clock += everyMs / 1000;
    }
    return { seeks, off: video.currentTime - clock };
  }

  it.each([
    ["a page that looks 30 times a second", 600, 33],
    ["a busy page that looks every 0.4 s", 600, 400],
    ["a busy page on a machine whose seeks take 1.5 s", 1500, 400],
  ])("learns a seek's time from where it landed, so %s is on time after one more seek", (_name, seekMs, everyMs) => {
    const { seeks, off } = after_a_jump(seekMs, everyMs);
    expect(seeks).toBeLessThanOrEqual(2);
    expect(Math.abs(off)).toBeLessThanOrEqual(RATE_START_S);
  });

  it("forgets what it learnt over a pause", () => {
    const state = new_drift_state();
    const video = element(0);
    seek_once(video, state, 5, 0, 2000);
    forget_drift(state);
    video.paused = true;
    video.currentTime = 3;
    start_at_clock(video, timing(8), state, 5000);
    expect(video.currentTime).toBe(8 + FIRST_SEEK_MS / 1000);
  });

  it("judges a seek only once the element plays on, and not at all when the playhead moved meanwhile", () => {
    const state = new_drift_state();
    const video = element(1);
    correct_playing_drift(video, timing(5), state, 0);
    // Landed but not playing on yet: nothing learnt, no second seek.
    correct_playing_drift(video, timing(5.5), state, 500);
    correct_playing_drift(video, timing(6), state, 1000);
    expect(state.seekMs).toEqual([]);
    expect(video.currentTime).toBe(5 + FIRST_SEEK_MS / 1000);
    // The user jumps back: the seek under way teaches nothing, a new one goes out.
    correct_playing_drift(video, timing(1), state, 1100);
    expect(state.seekMs).toEqual([]);
    expect(video.currentTime).toBe(1 + FIRST_SEEK_MS / 1000);
  });

  it("replaces a seek still under way at once when the playhead jumps, instead of waiting for it", () => {
    const state = new_drift_state();
    const video = element(1);
    correct_playing_drift(video, timing(12), state, 0);
    video.seeking = true;
    correct_playing_drift(video, timing(0.5), state, 300);
    expect(video.currentTime).toBe(0.5 + FIRST_SEEK_MS / 1000);
  });

  it("gives up waiting on a seek that never ends, and learns how long it waited", () => {
    const state = new_drift_state();
    const video = element(1);
    correct_playing_drift(video, timing(5), state, 0);
    video.seeking = true;
    correct_playing_drift(video, timing(5 + SEEK_GIVE_UP_MS / 1000), state, SEEK_GIVE_UP_MS);
    expect(state.seekMs).toEqual([SEEK_GIVE_UP_MS]);
  });

  it("starts an element that waits at its clip's frame without seeking it", () => {
    const state = new_drift_state();
    const video = element(4.02, { paused: true, playbackRate: 0.9 });
    start_at_clock(video, timing(4), state, 0);
    expect(video.currentTime).toBe(4.02);
    expect(video.playbackRate).toBe(1);
    expect(state.seek).toBeNull();
  });
});
