import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { create_project_store, type ProjectStore } from "../project/store";
import { create_initial_state } from "../project/state";
import { project_with, sequence_with, video_clip, video_item } from "../project/test_fixtures";
import { create_editor_transport, type EditorTransport } from "./editor_transport";
import { read_playback_clock } from "./playback_clock";

const FAKED = ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "requestAnimationFrame", "cancelAnimationFrame", "performance", "Date"] as const;

let store: ProjectStore;
let transport: EditorTransport;
let writes: number[];

function setup(options: { inPoint?: number; requestFrame?: (callback: () => void) => number } = {}) {
  const sequence = sequence_with("s", [[video_clip("c", "v", 0, 10)]]);
  const project = project_with([sequence], [video_item("v")]);
  // Nothing selected: the timeline shows every surface, whose in point is the loop start.
  if (options.inPoint !== undefined) project.allSurfaceInPoint = options.inPoint;
  store = create_project_store(create_initial_state(project));
  writes = [];
  store.subscribe((next, previous) => {
    if (next.currentTime !== previous.currentTime) writes.push(performance.now());
  });
  transport = create_editor_transport(store, options.requestFrame ? { requestFrame: options.requestFrame, cancelFrame: (id) => clearTimeout(id) } : {});
  transport.start();
}

const clock_time = () => read_playback_clock(transport.clock.current, transport.playRange().end);
const playhead = () => store.getState().currentTime;

beforeEach(() => {
  vi.useFakeTimers({ toFake: [...FAKED] });
});
afterEach(() => {
  transport.stop();
  vi.useRealTimers();
});

describe("editor transport", () => {
  it("plays, pauses and follows a seek made while playing", () => {
    setup();
    expect(transport.playRange()).toEqual({ end: 10, loopStart: 0 });
    transport.togglePlayback();
    vi.advanceTimersByTime(2000);
    expect(clock_time()).toBeCloseTo(2, 2);
    expect(playhead()).toBeGreaterThan(1.9);
    expect(playhead()).toBeLessThanOrEqual(2);

    // A click on the timeline moves the playhead by more than 0.25 s.
    store.setCurrentTime(7);
    vi.advanceTimersByTime(500);
    expect(clock_time()).toBeCloseTo(7.5, 1);
    expect(playhead()).toBeGreaterThan(7.4);

    transport.togglePlayback();
    const paused = playhead();
    expect(transport.clock.current.isPlaying).toBe(false);
    vi.advanceTimersByTime(1000);
    expect(playhead()).toBe(paused);
    expect(clock_time()).toBe(paused);
  });

  it("stops at the play end, or wraps to the loop start while looping", () => {
    setup({ inPoint: 2 });
    expect(transport.playRange()).toEqual({ end: 10, loopStart: 2 });
    store.setCurrentTime(9.5);
    transport.togglePlayback();
    vi.advanceTimersByTime(1000);
    expect(playhead()).toBe(10);
    expect(store.getState().isPlaying).toBe(false);

    store.setCurrentTime(9.5);
    transport.toggleLoop();
    expect(transport.getState().isLooping).toBe(true);
    transport.togglePlayback();
    vi.advanceTimersByTime(1000);
    expect(store.getState().isPlaying).toBe(true);
    expect(clock_time()).toBeCloseTo(2.5, 1);
    expect(playhead()).toBeGreaterThan(2.4);
    expect(playhead()).toBeLessThan(2.6);
  });

  it("keeps the time when the rate changes while playing and goes on at the new rate", () => {
    setup();
    transport.togglePlayback();
    vi.advanceTimersByTime(1000);
    transport.setPlaybackRate(2);
    expect(clock_time()).toBeCloseTo(1, 2);
    vi.advanceTimersByTime(1000);
    expect(clock_time()).toBeCloseTo(3, 2);
    expect(playhead()).toBeGreaterThan(2.9);
    expect(transport.clock.current.playbackRate).toBe(2);
  });

  it.each([
    ["animation frames", undefined],
    ["a 1 ms frame source", (callback: () => void) => setTimeout(callback, 1) as unknown as number],
  ])("writes the store at most 30 times a second during playback with %s", (_name, requestFrame) => {
    setup({ requestFrame });
    transport.togglePlayback();
    const start = performance.now();
    vi.advanceTimersByTime(3000);
    expect(writes.length).toBeGreaterThan(40);
    for (let from = start; from < start + 2000; from += 50) {
      expect(writes.filter((t) => t >= from && t < from + 1000).length).toBeLessThanOrEqual(30);
    }
    for (let i = 1; i < writes.length; i += 1) expect(writes[i]! - writes[i - 1]!).toBeGreaterThanOrEqual(1000 / 30 - 1e-9);
  });

  // A busy machine (or a page the output window covers) paints a few frames a second.
  it("plays on with the clock and follows a click when frames come 0.4 s apart", () => {
    setup({ requestFrame: (callback) => setTimeout(callback, 400) as unknown as number });
    transport.togglePlayback();
    vi.advanceTimersByTime(2000);
    expect(playhead()).toBeGreaterThan(1.5);
    expect(playhead()).toBeLessThanOrEqual(2);
    store.setCurrentTime(7);
    vi.advanceTimersByTime(1200);
    expect(playhead()).toBeGreaterThan(7.7);
    expect(playhead()).toBeLessThanOrEqual(8.2);
  });

  it("holds the clock while the timeline scrubs and resumes from the scrubbed time", () => {
    setup();
    transport.togglePlayback();
    vi.advanceTimersByTime(1000);
    transport.setScrubbing(true);
    store.setCurrentTime(6);
    expect(transport.clock.current).toMatchObject({ isPlaying: false, currentTime: 6 });
    vi.advanceTimersByTime(500);
    expect(playhead()).toBe(6);
    transport.setScrubbing(false);
    vi.advanceTimersByTime(500);
    expect(clock_time()).toBeCloseTo(6.5, 2);
  });

  // Two surfaces whose sequences differ in length; Ctrl+A selects the active
  // sequence, so the timeline shows that sequence alone and playback ends at its end.
  it.each([
    ["shorter", 3, 6],
    ["longer", 6, 3],
  ])("ends playback at the end of the shown %s sequence and starts again from its beginning", (_name, activeLength, otherLength) => {
    const active = sequence_with("active", [[video_clip("a", "v", 0, activeLength)]]);
    const other = sequence_with("other", [[video_clip("b", "v", 0, otherLength)]]);
    store = create_project_store(create_initial_state(project_with([active, other], [video_item("v")])));
    transport = create_editor_transport(store);
    transport.start();
    store.select({ type: "sequence", id: "active" });
    transport.togglePlayback();
    vi.advanceTimersByTime((activeLength + 2) * 1000);
    expect(store.getState()).toMatchObject({ isPlaying: false, currentTime: activeLength });

    transport.togglePlayback();
    expect(store.getState()).toMatchObject({ isPlaying: true, currentTime: 0 });
    vi.advanceTimersByTime(1000);
    expect(playhead()).toBeGreaterThan(0.9);
    transport.moveToBeginning();
    vi.advanceTimersByTime(500);
    expect(playhead()).toBeGreaterThan(0.4);
    expect(playhead()).toBeLessThanOrEqual(0.5);
  });

  it("jumps to the loop start and notes where a frozen preview holds", () => {
    setup({ inPoint: 2 });
    store.setCurrentTime(12);
    transport.togglePlayback();
    // The playhead lay past the range: the held time is the range start.
    expect(transport.getState().freezeTime).toBe(2);
    vi.advanceTimersByTime(500);
    transport.moveToBeginning();
    expect(playhead()).toBe(2);
    expect(clock_time()).toBeCloseTo(2, 2);
    vi.advanceTimersByTime(1000);
    expect(clock_time()).toBeCloseTo(3, 2);
  });
});
