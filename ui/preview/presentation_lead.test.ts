import { describe, expect, it } from "vitest";
import { create_playback_clock, read_playback_clock } from "../engine/playback_clock";
import { lead_clock, MAX_LEAD_S, presentation_lead_s } from "./presentation_lead";

describe("the output page's presentation lead", () => {
  it.each([
    ["three frames at 30 frames a second", 30, 0, 0.1],
    ["three frames of a busy page drawing 5 a second", 5, 0.1, 0.6],
    ["no more than the limit for a page nearly stalled", 0.5, 0.6, MAX_LEAD_S],
    ["none before the page's rate is known", null, 0, 0],
    ["none once playback stopped", null, 0.6, 0],
    ["the last kept while the rate moves a little", 27, 0.1, 0.1],
  ])("%s", (_name, fps, last, lead) => {
    expect(presentation_lead_s(fps, last)).toBeCloseTo(lead, 9);
  });

  it("moves a playing clock ahead at its rate, loop included, and leaves a paused one", () => {
    const looping = create_playback_clock(7.9, true, 0, 2, true, 1);
    expect(read_playback_clock(lead_clock(looping, 0.1), 8, 0)).toBeCloseTo(1.1, 9);
    const paused = create_playback_clock(3, false, 0);
    expect(lead_clock(paused, 0.5)).toBe(paused);
  });
});
