import { describe, expect, it } from "vitest";
import { video_item } from "../project/test_fixtures";
import { performance_prompt_condition, type PerformancePromptInput } from "./performance_prompt";

const videos = (n: number) => Array.from({ length: n }, (_, i) => video_item(`v${i}`));
const base: PerformancePromptInput = {
  mediaItems: videos(8),
  outputWindowsOpen: true,
  isPlaying: true,
  isSeeking: false,
  report: { fps: 20, expectedFps: 30, maxVideoPlaybackIssueMs: 0 },
  sequenceFps: 30,
};

describe("performance prompt condition", () => {
  it.each<[string, Partial<PerformancePromptInput>, boolean]>([
    ["8 videos at 20 of 30 fps", {}, true],
    ["7 videos, however slow", { mediaItems: videos(7), report: { fps: 1, expectedFps: 30, maxVideoPlaybackIssueMs: 500 } }, false],
    ["26 of 30 fps", { report: { fps: 26, expectedFps: 30, maxVideoPlaybackIssueMs: 0 } }, false],
    ["26 of 30 fps with a playback issue", { report: { fps: 26, expectedFps: 30, maxVideoPlaybackIssueMs: 12 } }, true],
    ["no expected rate: the sequence's 30", { report: { fps: 25, expectedFps: null, maxVideoPlaybackIssueMs: null } }, true],
    ["no expected rate and no sequence: 24", { sequenceFps: undefined, report: { fps: 21, expectedFps: null, maxVideoPlaybackIssueMs: null } }, false],
    ["no report yet", { report: { fps: null, expectedFps: null, maxVideoPlaybackIssueMs: null } }, false],
    ["outputs closed", { outputWindowsOpen: false }, false],
    ["paused", { isPlaying: false }, false],
    ["scrubbing", { isSeeking: true }, false],
  ])("%s: %s", (_, change, expected) => {
    expect(performance_prompt_condition({ ...base, ...change })).toBe(expected);
  });
});
