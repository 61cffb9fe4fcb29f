import { describe, expect, it } from "vitest";
import { create_performance_reporter, PERFORMANCE_REPORT_MS, type PerformanceFigures } from "./performance_reports";

const playing = (fps: number): PerformanceFigures => ({ fps, expectedFps: 30, maxVideoPlaybackIssueMs: null });
const stopped: PerformanceFigures = { fps: null, expectedFps: null, maxVideoPlaybackIssueMs: null };

describe("output performance reports", () => {
  it("sends one report an interval however often the renderer reports, and a stop at once", () => {
    let now = 0;
    const sent: [number, number | null][] = [];
    const report = create_performance_reporter((figures) => sent.push([now, figures.fps]), () => now);
    // A second of frames at 60 a second, then playback stops just after a report.
    for (; now <= 1000; now += 1000 / 60) report(playing(Math.round(now / 10)));
    report(stopped);
    const times = sent.filter(([, fps]) => fps !== null).map(([at]) => at);
    expect(times.length).toBeLessThanOrEqual(1000 / PERFORMANCE_REPORT_MS + 1);
    expect(times.slice(1).every((at, i) => at - times[i]! >= PERFORMANCE_REPORT_MS)).toBe(true);
    expect(sent[0]).toEqual([0, 0]);
    expect(sent.at(-1)).toEqual([now, null]);
    // The stopped page reports again only an interval later.
    report(stopped);
    expect(sent.at(-1)).toEqual([now, null]);
    expect(sent.filter(([, fps]) => fps === null)).toHaveLength(1);
  });
});
