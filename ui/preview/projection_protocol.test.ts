import { afterEach, describe, expect, it, vi } from "vitest";
import { project_with, sequence_with } from "../project/test_fixtures";
import { create_revision_counter, full_snapshot_message, is_full_snapshot_message, is_performance_message, is_projection_message, is_runtime_clock_message, publish_full_snapshot, PROJECTION_CHANNEL } from "./projection_protocol";
import { create_projection_publisher, hold_last_frame_time, type PublishInputs } from "./projection_publisher";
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

  it("still broadcasts a snapshot that storage refuses", () => {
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
  });

  it("sends a snapshot on a setting change and the clock once a second while playing, at 60 a second while paused", () => {
    const posted: { type: string }[] = [];
    vi.spyOn(BroadcastChannel.prototype, "postMessage").mockImplementation((message: unknown) => void posted.push(message as { type: string }));
    let now = 0;
    const publisher = create_projection_publisher(create_revision_counter(undefined, () => 0), () => now);
    const inputs: PublishInputs = { project, time: 0, isPlaying: true, isLooping: false, playbackRate: 1, outputQuality: "full", nativeRenderEnabled: false };
    expect(publisher.update(inputs)).toBe("full");
    now = 500;
    expect(publisher.update({ ...inputs, time: 0.5 })).toBeNull();
    now = 1000;
    expect(publisher.update({ ...inputs, time: 1 })).toBe("clock");
    now = 1100;
    expect(publisher.update({ ...inputs, time: 0.2 })).toBe("clock"); // a jump back
    expect(publisher.update({ ...inputs, time: 0.2, playbackRate: 2 })).toBe("full");
    expect(publisher.update({ ...inputs, time: 0.2, playbackRate: 2, isPlaying: false })).toBe("full");
    now = 1120;
    expect(publisher.update({ ...inputs, time: 0.3, playbackRate: 2, isPlaying: false })).toBe("clock");
    expect(posted.map((m) => m.type)).toEqual(["full-snapshot", "runtime-clock", "runtime-clock", "full-snapshot", "full-snapshot", "runtime-clock"]);
  });

  it("holds the frame one frame before the end when paused there without looping", () => {
    expect(hold_last_frame_time(10, false, false, 10, { fps: 25 })).toBeCloseTo(9.96);
    expect(hold_last_frame_time(10, false, true, 10, { fps: 25 })).toBe(10);
    expect(hold_last_frame_time(10, true, false, 10, { fps: 25 })).toBe(10);
    expect(hold_last_frame_time(10, false, false, 10, null)).toBeCloseTo(10 - 1 / 60);
  });
});

describe("the output page's receiver", () => {
  function receiver() {
    const hydrations: { resolve: () => void; revision: number }[] = [];
    const released: unknown[] = [];
    const states: { currentTime: number; isPlaying: boolean }[] = [];
    const r = create_projection_receiver({
      hydrate: (message) => new Promise((resolve) => hydrations.push({ revision: message.revision, resolve: () => resolve({ ...project, name: `rev ${message.revision}` }) })),
      release: (p) => released.push(p),
      onState: (state) => states.push(state),
      onClock: () => undefined,
      now: () => 0,
    });
    return { r, hydrations, released, states };
  }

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

  it("drops a hydrated snapshot that a newer revision overtook", async () => {
    const { r, hydrations, released } = receiver();
    const slow = r.receive(full(1));
    r.receive({ type: "runtime-clock", currentTime: 3, isPlaying: false, revision: 2 });
    hydrations[0]!.resolve();
    await slow;
    expect(r.state).toBeNull();
    expect(released).toHaveLength(1);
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
