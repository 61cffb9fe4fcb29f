import { describe, expect, it } from "vitest";
import { adapt_preview_quality, reset_adaptation, type AdaptationInput, type QualityAdaptation } from "./preview_quality";
import { EMPTY_PREVIEW_STATUS, type PreviewStatus } from "./preview_statistics";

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
