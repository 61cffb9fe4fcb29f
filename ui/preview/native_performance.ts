// The output page's performance report from the native engine's diagnostics.
export interface PerformanceFigures {
  expectedFps: number | null;
  fps: number | null;
  maxVideoPlaybackIssueMs: number | null;
}

const positive = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value) && value > 0;

/** None for a snapshot taken while the engine held its lock (or that is not a snapshot). */
export function native_performance_report(snapshot: unknown): PerformanceFigures | null {
  if (typeof snapshot !== "object" || snapshot === null) return null;
  const s = snapshot as Record<string, unknown>;
  if (s.diagnosticsLockContended === true) return null;
  const expectedFps = positive(s.expectedFrameDurationMs) ? 1000 / s.expectedFrameDurationMs : positive(s.sourceFps) ? s.sourceFps : null;
  const fps = positive(s.tickIntervalMs) ? 1000 / s.tickIntervalMs : null;
  const expected = positive(s.expectedFrameDurationMs) ? s.expectedFrameDurationMs : null;
  const tick = typeof s.tickIntervalMs === "number" ? s.tickIntervalMs : 0;
  const render = typeof s.maxRenderTimeMs === "number" ? s.maxRenderTimeMs : 0;
  const lag = typeof s.displayedFrameLag === "number" ? s.displayedFrameLag : 0;
  const issue =
    s.isPlaying === true &&
    (lag > 0 || (expectedFps !== null && expected !== null && (tick > 1.2 * expected || render > expected)));
  return { expectedFps, fps, maxVideoPlaybackIssueMs: issue ? 1 : null };
}
