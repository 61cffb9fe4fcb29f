// Frame-rate figures of one renderer while it plays: rendered frames and
// animation-frame callbacks over windows of at least 500 ms. Everything is
// forgotten when playback stops.

export interface PreviewStatus {
  droppedVideoFrameRatio: number | null;
  fps: number | null;
  frameIntervalJitterMs: number | null;
  maxVideoPlaybackIssueMs: number | null;
  expectedFps: number | null;
  renderMs: number | null;
  renderHeight: number;
  renderWidth: number;
}

export const EMPTY_PREVIEW_STATUS: PreviewStatus = {
  droppedVideoFrameRatio: null,
  fps: null,
  frameIntervalJitterMs: null,
  maxVideoPlaybackIssueMs: null,
  expectedFps: null,
  renderMs: null,
  renderHeight: 0,
  renderWidth: 0,
};

export const STATISTICS_WINDOW_MS = 500;

export interface FrameStatistics {
  /** Every animation-frame callback, rendered or skipped by the frame cap. */
  callback(now: number): void;
  /** A rendered frame; `playing` false resets everything. */
  rendered(now: number, playing: boolean, maxRenderFps: number | undefined): void;
  readonly fps: number | null;
  readonly expectedFps: number | null;
  readonly jitterMs: number | null;
  readonly lastRenderedAt: number | null;
}

// Browsers round animation-frame timestamps (Chromium to 0.1 ms, WebKit to
// 1 ms): two frames of a 60 Hz display may read 33.3 ms, under the 33.33 ms
// of a 30 fps cap, and waiting for a third would draw 20 fps. A frame due
// within this much is drawn.
const FRAME_DUE_SLACK_MS = 1;

/** Whether a frame is drawn now: while playing, a rate cap lets one through every 1000 / cap ms. */
export function frame_is_due(now: number, lastRenderedAt: number | null, playing: boolean, maxRenderFps: number | undefined): boolean {
  const capped = playing && maxRenderFps !== undefined && Number.isFinite(maxRenderFps) && maxRenderFps > 0;
  return !capped || lastRenderedAt === null || now - lastRenderedAt >= 1000 / maxRenderFps - FRAME_DUE_SLACK_MS;
}

export function expected_fps(maxRenderFps: number | undefined, displayRate: number | null): number {
  const cap = maxRenderFps !== undefined && Number.isFinite(maxRenderFps) && maxRenderFps > 0 ? maxRenderFps : null;
  if (cap === null) return 60;
  if (displayRate === null) return cap;
  return displayRate / Math.ceil(displayRate / cap);
}

export function create_frame_statistics(): FrameStatistics {
  let windowStart: number | null = null;
  let callbacks = 0;
  let frames = 0;
  let intervals = { count: 0, sum: 0, max: 0 };
  let lastRenderedAt: number | null = null;
  let maxDisplayRate: number | null = null;
  let fps: number | null = null;
  let expected: number | null = null;
  let jitterMs: number | null = null;

  const reset = () => {
    windowStart = null;
    callbacks = 0;
    frames = 0;
    intervals = { count: 0, sum: 0, max: 0 };
    lastRenderedAt = null;
    maxDisplayRate = null;
    fps = null;
    expected = null;
    jitterMs = null;
  };

  return {
    // A window counts what comes after its start: n callbacks in n intervals.
    callback(now) {
      if (windowStart === null) windowStart = now;
      else callbacks += 1;
    },
    rendered(now, playing, maxRenderFps) {
      if (!playing) {
        reset();
        return;
      }
      if (windowStart === null) windowStart = now;
      else if (now > windowStart) frames += 1;
      if (lastRenderedAt !== null) {
        const interval = now - lastRenderedAt;
        intervals.count += 1;
        intervals.sum += interval;
        intervals.max = Math.max(intervals.max, interval);
      }
      lastRenderedAt = now;
      const span = now - windowStart;
      if (span < STATISTICS_WINDOW_MS) return;
      const displayRate = Math.round((callbacks * 1000) / span);
      if (displayRate > 10 && displayRate < 600) maxDisplayRate = Math.max(maxDisplayRate ?? 0, displayRate);
      fps = Math.round((frames * 1000) / span);
      expected = expected_fps(maxRenderFps, maxDisplayRate);
      jitterMs = intervals.count > 0 ? Math.max(0, intervals.max - intervals.sum / intervals.count) : 0;
      windowStart = now;
      callbacks = 0;
      frames = 0;
      intervals = { count: 0, sum: 0, max: 0 };
    },
    get fps() {
      return fps;
    },
    get expectedFps() {
      return expected;
    },
    get jitterMs() {
      return jitterMs;
    },
    get lastRenderedAt() {
      return lastRenderedAt;
    },
  };
}
