import { describe, expect, it } from "vitest";
import { adapt_preview_quality, reset_adaptation, type AdaptationInput, type QualityAdaptation } from "./preview_quality";
import { create_frame_statistics, EMPTY_PREVIEW_STATUS, frame_is_due, type PreviewStatus } from "./preview_statistics";

const status = (fields: Partial<PreviewStatus>): PreviewStatus => ({ ...EMPTY_PREVIEW_STATUS, expectedFps: 60, ...fields });
const BAD = status({ fps: 40, renderMs: 5, droppedVideoFrameRatio: 0 });
const GOOD = status({ fps: 60, renderMs: 5, frameIntervalJitterMs: 1, droppedVideoFrameRatio: 0 });

function run(state: QualityAdaptation, report: PreviewStatus, times: number[], extra: Partial<AdaptationInput> = {}) {
  let next = state;
  for (const now of times) next = adapt_preview_quality(next, { status: report, manual: "full", adaptive: true, playing: true, seeking: false, sequenceFps: 30, now, ...extra });
  return next;
}

describe("adapt_preview_quality", () => {
  it("steps down after three bad reports, but not within 2 s of the last change", () => {
    const start = reset_adaptation("full", 1000);
    expect(run(start, BAD, [1100, 1200, 1300]).quality).toBe("full");
    expect(run(start, BAD, [1100, 1200, 1300, 3000]).quality).toBe("720p");
    expect(run({ ...start, quality: "240p" }, BAD, [4000, 4100, 4200]).quality).toBe("240p");
  });

  it("steps up after 18 good reports 5 s after the last downgrade, never above the chosen quality", () => {
    const down: QualityAdaptation = { quality: "360p", bad: 0, good: 0, lastChangeAt: 0, lastDowngradeAt: 10000 };
    const times = (from: number) => Array.from({ length: 18 }, (_, i) => from + i * 100);
    expect(run(down, GOOD, times(12000)).quality).toBe("360p");
    expect(run(down, GOOD, times(15000)).quality).toBe("720p");
    expect(run({ ...down, quality: "720p" }, GOOD, times(15000), { manual: "720p" }).quality).toBe("720p");
  });

  it("reads unmeasured figures as not low, and rests while paused, seeking or chosen by hand", () => {
    const start = reset_adaptation("full", 0);
    const unmeasured = status({ fps: 60, renderMs: null, frameIntervalJitterMs: null, droppedVideoFrameRatio: null });
    expect(run(start, unmeasured, [3000, 3100, 3200, 3300])).toMatchObject({ quality: "full", bad: 0 });
    for (const extra of [{ playing: false }, { seeking: true }, { adaptive: false }]) expect(run(start, BAD, [3000, 3100, 3200, 3300], extra).quality).toBe("full");
    expect(run(start, status({ fps: null }), [3000, 3100, 3200, 3300]).bad).toBe(0);
  });
});

// The renderer's frame loop on a display giving an animation frame `hz`
// times a second, its timestamps rounded to `stampMs` as browsers round them,
// capped as the stage caps it: what quality the reports lead to.
function quality_after_playing(cap: number | undefined, sequenceFps: number, hz: number, stampMs = 0.1) {
  const stats = create_frame_statistics();
  let state = reset_adaptation("full", 0);
  for (let frame = 0; frame < hz * 10; frame += 1) {
    const now = Math.round((frame * 1000) / hz / stampMs) * stampMs;
    stats.callback(now);
    if (!frame_is_due(now, stats.lastRenderedAt, true, cap)) continue;
    stats.rendered(now, true, cap);
    const report = status({ fps: stats.fps, expectedFps: stats.expectedFps, frameIntervalJitterMs: stats.jitterMs, renderMs: 5, droppedVideoFrameRatio: 0 });
    state = adapt_preview_quality(state, { status: report, manual: "full", adaptive: true, playing: true, seeking: false, sequenceFps, now });
  }
  return { quality: state.quality, fps: stats.fps, expectedFps: Math.round(stats.expectedFps ?? 0) };
}

describe("automatic quality against the frame rate the stage is capped at", () => {
  // The machine keeps up with every rate below: the quality stays, a rate
  // the display divides evenly is drawn at that rate, and what is expected is
  // what the display can give at the cap.
  it.each([
    ["a 24 fps sequence, 40 Hz", 24, 24, 40, 1, 20],
    ["a 25 fps sequence, 40 Hz", 25, 25, 40, 1, 20],
    ["a 30 fps sequence, 40 Hz", 30, 30, 40, 1, 20],
    ["the fps-limit mode's 15 fps, 40 Hz", 15, 30, 40, 1, 13],
    ["a 24 fps sequence, 60 Hz", 24, 24, 60, 0.1, 20],
    ["a 25 fps sequence, 60 Hz", 25, 25, 60, 0.1, 20],
    ["a 30 fps sequence, 60 Hz", 30, 30, 60, 0.1, 30],
    ["a 30 fps sequence, 60 Hz, whole-millisecond stamps", 30, 30, 60, 1, 30],
    ["a 60 fps sequence, 60 Hz", 60, 60, 60, 0.1, 60],
    ["the fps-limit mode's 15 fps, 60 Hz", 15, 30, 60, 0.1, 15],
    ["a 30 fps sequence, 120 Hz", 30, 30, 120, 0.1, 30],
  ])("keeps full quality for %s", (_name, cap, fps, hz, stampMs, drawn, expected = drawn) => {
    expect(quality_after_playing(cap, fps, hz, stampMs)).toEqual({ quality: "full", fps: drawn, expectedFps: expected });
  });

  it("steps down when an uncapped preview is held to 60 fps it cannot reach", () => {
    expect(quality_after_playing(undefined, 30, 40, 1).quality).not.toBe("full");
  });
});
