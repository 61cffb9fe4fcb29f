// The editor preview's automatic quality: a step down after repeated reports
// that it cannot keep up, a step back toward the chosen quality after a long
// run of good ones. Pure: each report gives a whole new state.
import type { RenderQuality } from "../project/model";
import type { PreviewStatus } from "./preview_statistics";

export const QUALITY_STEPS: readonly RenderQuality[] = ["full", "720p", "360p", "240p"];

export interface QualityAdaptation {
  quality: RenderQuality;
  bad: number;
  good: number;
  lastChangeAt: number;
  lastDowngradeAt: number;
}

export interface AdaptationInput {
  status: PreviewStatus;
  manual: RenderQuality;
  adaptive: boolean;
  playing: boolean;
  seeking: boolean;
  sequenceFps: number | undefined;
  now: number;
}

const BAD_REPORTS = 3;
const GOOD_REPORTS = 18;
const AFTER_CHANGE_MS = 2000;
const AFTER_DOWNGRADE_MS = 5000;

/** A fresh start (a new menu choice): the chosen quality, counters and timers reset. */
export function reset_adaptation(manual: RenderQuality, now: number): QualityAdaptation {
  return { quality: manual, bad: 0, good: 0, lastChangeAt: now, lastDowngradeAt: 0 };
}

// Figures not yet measured (null) never count as low.
function judge(status: PreviewStatus, target: number): "bad" | "good" | "neither" {
  const budget = 1000 / Math.max(1, target);
  const { fps, renderMs, frameIntervalJitterMs: jitter, droppedVideoFrameRatio: dropped } = status;
  if (fps === null) return "neither";
  if (fps < 0.85 * target || (renderMs !== null && renderMs >= 0.95 * budget) || (jitter !== null && jitter >= budget) || (dropped !== null && dropped >= 0.08)) return "bad";
  const good = fps >= 0.99 * target && renderMs !== null && renderMs <= 0.65 * budget && (jitter === null || jitter <= 0.35 * budget) && dropped !== null && dropped <= 0.02;
  return good ? "good" : "neither";
}

export function adapt_preview_quality(state: QualityAdaptation, input: AdaptationInput): QualityAdaptation {
  const { status, manual, now } = input;
  if (!input.adaptive || !input.playing || input.seeking || status.fps === null) return state;
  const target = status.expectedFps ?? (input.sequenceFps && input.sequenceFps > 0 ? input.sequenceFps : 24);
  const verdict = judge(status, target);
  const step = QUALITY_STEPS.indexOf(state.quality);
  if (verdict === "bad") {
    const bad = state.bad + 1;
    if (bad < BAD_REPORTS || now - state.lastChangeAt < AFTER_CHANGE_MS) return { ...state, bad, good: 0 };
    const quality = QUALITY_STEPS[Math.min(QUALITY_STEPS.length - 1, step + 1)]!;
    return { ...state, quality, bad: 0, good: 0, lastChangeAt: now, lastDowngradeAt: now };
  }
  const settled = now - state.lastDowngradeAt >= AFTER_DOWNGRADE_MS;
  if (verdict === "good" && state.quality !== manual && settled) {
    const good = state.good + 1;
    if (good < GOOD_REPORTS) return { ...state, good, bad: 0 };
    const quality = QUALITY_STEPS[Math.max(QUALITY_STEPS.indexOf(manual), step - 1)]!;
    return { ...state, quality, good: 0, bad: 0, lastChangeAt: now };
  }
  return { ...state, bad: 0, good: verdict === "good" && settled ? state.good : 0 };
}
