import { afterEach, describe, expect, it, vi } from "vitest";
import { project_with, sequence_with } from "../project/test_fixtures";
import { create_revision_counter, full_snapshot_message, is_full_snapshot_message, is_performance_message, is_projection_message, is_runtime_clock_message, publish_full_snapshot, PROJECTION_CHANNEL } from "./projection_protocol";
import { create_playback_clock, read_playback_clock, type PlaybackClock } from "../engine/playback_clock";
import { create_projection_publisher, hold_last_frame_time, published_clock_time, type PublishInputs } from "./projection_publisher";
import { create_projection_receiver } from "./projection_receiver";

const project = project_with([sequence_with("s", [[]])]);
const full = (revision: number, extra = {}) => ({ ...full_snapshot_message(revision, project, 2, false, false, "full"), ...extra });

describe("message checks", () => {
  it.each([
    ["a snapshot", full(3), true],
    ["a snapshot without a type", { ...full(3), type: undefined }, true],
    ["a zero rate", full(3, { playbackRate: 0 }), false],
    ["an unknown quality", full(3, { outputQuality: "4k" }), false],
    ["no revision", full(3, { revision: Number.NaN }), false],
    ["a bad proxy status", full(3, { proxyMediaItems: [{ mediaItemId: "m", proxyStatus: "done" }] }), false],
    ["a document of another schema", full(3, { projectSnapshot: { schemaVersion: 99, project: {} } }), false],
  ])("full snapshot: %s", (_name, message, valid) => {
    expect(is_full_snapshot_message(message)).toBe(valid);
  });

  it("takes clocks, reports and the three requests, and nothing else", () => {
    expect(is_runtime_clock_message({ type: "runtime-clock", currentTime: 1, isPlaying: true, revision: 2 })).toBe(true);
    expect(is_runtime_clock_message({ type: "runtime-clock", currentTime: 1, revision: 2 })).toBe(false);
    expect(is_performance_message({ type: "performance", fps: null, expectedFps: 60, maxVideoPlaybackIssueMs: null })).toBe(true);
    expect(is_performance_message({ type: "performance", fps: "60", expectedFps: 60, maxVideoPlaybackIssueMs: null })).toBe(false);
    for (const type of ["toggle-playback", "toggle-loop", "close-output", "ready"]) expect(is_projection_message({ type })).toBe(true);
    for (const value of [null, [], "ready", { type: "reload" }]) expect(is_projection_message(value)).toBe(false);
  });
});

describe("revisions", () => {
  it("start above both the stored revision and the time, so a reloaded editor is never ignored", () => {
    expect(create_revision_counter({ revision: 5e12 }, () => 1000).next()).toBe(5e12 + 1);
    expect(create_revision_counter({ revision: 7 }, () => 1000).next()).toBe(1001);
    expect(create_revision_counter(undefined, () => 1000).next()).toBe(1001);
  });
});

describe("publishing", () => {
  afterEach(() => vi.restoreAllMocks());

  it("still broadcasts a snapshot that storage refuses, and leaves no older one stored for the next window", () => {
    localStorage.setItem("qiro.projectionOutput.v1", JSON.stringify(full(3)));
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("quota", "QuotaExceededError");
    });
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const posted: unknown[] = [];
    vi.spyOn(BroadcastChannel.prototype, "postMessage").mockImplementation(function (this: BroadcastChannel, message: unknown) {
      expect(this.name).toBe(PROJECTION_CHANNEL);
      posted.push(message);
    });
    publish_full_snapshot(create_revision_counter(undefined, () => 0), project, 1, true, false, "720p");
    expect(posted).toHaveLength(1);
    expect(localStorage.getItem("qiro.projectionOutput.v1")).toBeNull();
  });

  it("sends a snapshot on a setting change and the clock once a second while playing or at once on a jump, at 60 a second while paused", () => {
    const posted: { type: string }[] = [];
    vi.spyOn(BroadcastChannel.prototype, "postMessage").mockImplementation((message: unknown) => void posted.push(message as { type: string }));
    let now = 0;
    const publisher = create_projection_publisher(create_revision_counter(undefined, () => 0), () => now);
    const inputs: PublishInputs = { project, time: 0, clockReadAt: 0, isPlaying: true, isLooping: false, playbackRate: 1, outputQuality: "full", nativeRenderEnabled: false };
    expect(publisher.update(inputs)).toBe("full");
    now = 500;
    expect(publisher.update({ ...inputs, time: 0.5 })).toBeNull();
    now = 1000;
    expect(publisher.update({ ...inputs, time: 1 })).toBe("clock");
    now = 1050;
    expect(publisher.update({ ...inputs, time: 1.1 })).toBeNull(); // running on
    expect(publisher.update({ ...inputs, time: 4 })).toBe("clock"); // a jump ahead
    now = 1100;
    expect(publisher.update({ ...inputs, time: 0.2 })).toBe("clock"); // a jump back
    expect(publisher.update({ ...inputs, time: 0.2, playbackRate: 2 })).toBe("full");
    expect(publisher.update({ ...inputs, time: 0.2, playbackRate: 2, isPlaying: false })).toBe("full");
    now = 1120;
    expect(publisher.update({ ...inputs, time: 0.3, playbackRate: 2, isPlaying: false })).toBe("clock");
    expect(posted.map((m) => m.type)).toEqual(["full-snapshot", "runtime-clock", "runtime-clock", "runtime-clock", "full-snapshot", "full-snapshot", "runtime-clock"]);
  });

  // The editor's clock started at 2 s at page time 1000 ms; the store's copy lags behind.
  const playingClock = create_playback_clock(2, true, 1000, 1, true, 1);
  it.each([
    ["playing: the clock at the moment of sending, never the store's older copy", { isPlaying: true }, 1600, 2.6],
    ["playing at rate 2", { isPlaying: true, clock: create_playback_clock(2, true, 1000, 2) }, 1600, 3.2],
    ["playing past the loop end wraps like the clock", { isPlaying: true }, 5000, 2],
    ["paused: the store's time", { isPlaying: false, clock: create_playback_clock(2.4, false, 1000) }, 1600, 2.3],
    ["stopped at the end: the last frame", { isPlaying: false, storeTime: 5 }, 1600, 5 - 1 / 30],
  ])("the time sent: %s", (_name, extra, pageNow, time) => {
    const reading = { clock: playingClock, clockEnd: 5, storeTime: 2.3, isLooping: false, end: 5, sequence: { fps: 30 }, ...extra };
    expect(published_clock_time(reading, pageNow, 777)).toEqual({ time: expect.closeTo(time, 6), clockReadAt: 777 });
  });

  it("carries when the clock was read in every clock-setting message", () => {
    const posted: { type: string; clockReadAt?: number }[] = [];
    vi.spyOn(BroadcastChannel.prototype, "postMessage").mockImplementation((message: unknown) => void posted.push(message as { type: string }));
    let now = 0;
    const publisher = create_projection_publisher(create_revision_counter(undefined, () => 0), () => now);
    const inputs: PublishInputs = { project, time: 0, clockReadAt: 5000, isPlaying: true, isLooping: false, playbackRate: 1, outputQuality: "full", nativeRenderEnabled: false };
    publisher.update(inputs);
    now = 1000;
    publisher.update({ ...inputs, time: 1, clockReadAt: 6000 });
    publisher.answer_ready({ ...inputs, time: 1.2, clockReadAt: 6200 });
    expect(posted.map((m) => [m.type, m.clockReadAt])).toEqual([
      ["full-snapshot", 5000],
      ["runtime-clock", 6000],
      ["full-snapshot", 6200],
    ]);
    expect(posted.every((m) => is_projection_message(m))).toBe(true);
  });

  it("holds the frame one frame before the end when paused there without looping", () => {
    expect(hold_last_frame_time(10, false, false, 10, { fps: 25 })).toBeCloseTo(9.96);
    expect(hold_last_frame_time(10, false, true, 10, { fps: 25 })).toBe(10);
    expect(hold_last_frame_time(10, true, false, 10, { fps: 25 })).toBe(10);
    expect(hold_last_frame_time(10, false, false, 10, null)).toBeCloseTo(10 - 1 / 60);
  });
});

describe("the output page's receiver", () => {
  // This page's clock reads 10 000 ms; the shared clock is the page's plus 50 000 ms.
  function receiver() {
    const hydrations: { resolve: () => void; revision: number }[] = [];
    const released: unknown[] = [];
    const states: { currentTime: number; isPlaying: boolean }[] = [];
    const clocks: PlaybackClock[] = [];
    const r = create_projection_receiver({
      hydrate: (message) => new Promise((resolve) => hydrations.push({ revision: message.revision, resolve: () => resolve({ ...project, name: `rev ${message.revision}` }) })),
      release: (p) => released.push(p),
      onState: (state) => states.push(state),
      onClock: (clock) => clocks.push(clock),
      now: () => 10000,
      pageTimeOf: (shared) => shared - 50000,
    });
    return { r, hydrations, released, states, clocks };
  }

  it.each([
    ["read 400 ms before it arrived", 59600, 4.4],
    ["without a reading time: as it arrives", undefined, 4],
    ["read ahead of this page's clock: as it arrives", 60300, 4],
  ])("anchors a playing clock when the editor read it: %s", async (_name, clockReadAt, shownAt10s) => {
    const { r, hydrations, clocks } = receiver();
    const first = r.receive(full(1, { isPlaying: true }));
    hydrations[0]!.resolve();
    await first;
    r.receive({ type: "runtime-clock", currentTime: 4, clockReadAt, isPlaying: true, revision: 2 });
    expect(read_playback_clock(clocks.at(-1)!, 100, 10000)).toBeCloseTo(shownAt10s, 6);
  });

  it("ignores a clock before any snapshot but takes its revision", async () => {
    const { r, hydrations } = receiver();
    r.receive({ type: "runtime-clock", currentTime: 1, isPlaying: true, revision: 10 });
    void r.receive(full(9));
    expect(hydrations).toHaveLength(0);
    const pending = r.receive(full(11));
    hydrations[0]!.resolve();
    await pending;
    expect(r.state?.project.name).toBe("rev 11");
  });

  it("moves only the clock for a snapshot of the same project", async () => {
    const { r, hydrations, states } = receiver();
    const first = r.receive(full(1));
    hydrations[0]!.resolve();
    await first;
    await r.receive({ ...full(2), currentTime: 5, isPlaying: true });
    expect(hydrations).toHaveLength(1);
    expect(states.at(-1)).toMatchObject({ currentTime: 5, isPlaying: true });
  });

  it("drops a hydrated snapshot that a newer snapshot overtook", async () => {
    const { r, hydrations, released } = receiver();
    const slow = r.receive(full(1));
    const newer = r.receive(full(2, { projectSnapshot: { ...full(2).projectSnapshot, project: { ...full(2).projectSnapshot.project, name: "other" } } }));
    hydrations[0]!.resolve();
    await slow;
    expect(r.state).toBeNull();
    expect(released).toHaveLength(1);
    hydrations[1]!.resolve();
    await newer;
    expect(r.state?.project.name).toBe("rev 2");
  });

  it("loads a project once for the snapshots of it that come while it loads, and shows the newest one's values", async () => {
    // As a window opens the editor answers each of its ready messages with a snapshot.
    const { r, hydrations } = receiver();
    const first = r.receive(full(1));
    const second = r.receive(full(2, { isPlaying: true, currentTime: 6 }));
    expect(hydrations).toHaveLength(1);
    hydrations[0]!.resolve();
    await Promise.all([first, second]);
    expect(r.state).toMatchObject({ isPlaying: true, currentTime: 6, project: { name: "rev 1" } });
  });

  it("shows a snapshot whose hydration a clock overtook, at that clock", async () => {
    // While the editor plays, a clock goes out every second: a window that
    // takes longer to load the project must still show it.
    const { r, hydrations, clocks } = receiver();
    const slow = r.receive(full(1, { isPlaying: true }));
    r.receive({ type: "runtime-clock", currentTime: 7, clockReadAt: 60000, isPlaying: true, revision: 2 });
    hydrations[0]!.resolve();
    await slow;
    expect(r.state?.project.name).toBe("rev 1");
    expect(read_playback_clock(clocks.at(-1)!, 100, 10500)).toBeCloseTo(7.5, 6);
  });

  it("follows a paused clock but leaves a playing state to its own clock", async () => {
    const { r, hydrations, states } = receiver();
    const first = r.receive(full(1, { isPlaying: true }));
    hydrations[0]!.resolve();
    await first;
    const count = states.length;
    r.receive({ type: "runtime-clock", currentTime: 4, isPlaying: true, revision: 2 });
    expect(states.length).toBe(count);
    r.receive({ type: "runtime-clock", currentTime: 4, isPlaying: false, revision: 3 });
    expect(states.at(-1)).toMatchObject({ currentTime: 4, isPlaying: false });
  });
});
