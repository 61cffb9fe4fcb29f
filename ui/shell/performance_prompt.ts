// When the editor offers its performance tip: a large project whose output
// windows stutter during playback.
import type { MediaItem } from "../project/model";
import type { OutputPerformanceReport } from "./frame_store";

export const PROMPT_MIN_VIDEO_ITEMS = 8;
export const PROMPT_FPS_RATIO = 0.85;
export const DEFAULT_EXPECTED_FPS = 24;

export interface PerformancePromptInput {
  mediaItems: readonly MediaItem[];
  outputWindowsOpen: boolean;
  isPlaying: boolean;
  isSeeking: boolean;
  report: OutputPerformanceReport;
  // the active sequence's frame rate, when there is one
  sequenceFps: number | undefined;
}

export function performance_prompt_condition(input: PerformancePromptInput): boolean {
  const videos = input.mediaItems.filter((item) => item.type === "video").length;
  if (videos < PROMPT_MIN_VIDEO_ITEMS || !input.outputWindowsOpen || !input.isPlaying || input.isSeeking) return false;
  const { fps, expectedFps, maxVideoPlaybackIssueMs } = input.report;
  const expected = expectedFps ?? input.sequenceFps ?? DEFAULT_EXPECTED_FPS;
  const slow = fps !== null && fps < PROMPT_FPS_RATIO * expected;
  return slow || (maxVideoPlaybackIssueMs !== null && maxVideoPlaybackIssueMs > 0);
}
