// A bake environment for tests: no engine, ffmpeg found, no background jobs,
// a view for script frames, RGBA frames and English texts; fields override.
import { translator } from "../i18n/translate";
import type { BakeEnvironment } from "./bake_workflow";

export function test_bake_environment(extra: Partial<BakeEnvironment> = {}): BakeEnvironment {
  return {
    engineOn: () => false,
    ffmpegFound: () => true,
    displays: () => [],
    backgroundJobs: () => ({ proxy: 0, hap: 0 }),
    slotViewAvailable: () => true,
    frameConverter: () => null,
    t: () => translator("en"),
    ...extra,
  };
}
