import { describe, expect, it } from "vitest";
import {
  clamp_time,
  create_playback_clock,
  displayed_time_interval_ms,
  read_playback_clock,
} from "./playback_clock";

describe("read_playback_clock", () => {
  it.each([
    ["paused past the end reads the end", create_playback_clock(12.3, false, 0), 10, 5000, 10],
    ["paused before 0 reads 0", create_playback_clock(-1, false, 0), 10, 0, 0],
    ["a non-finite time reads 0", create_playback_clock(Number.NaN, false, 0), 10, 0, 0],
    ["playing advances with wall time", create_playback_clock(1, true, 1000), 10, 2500, 2.5],
    ["rate 2 advances 2 s per second", create_playback_clock(1, true, 0, 2), 10, 1000, 3],
    ["rate 2 never passes the end when not looping", create_playback_clock(9, true, 0, 2), 10, 1000, 10],
    ["a read before the anchor does not go back", create_playback_clock(4, true, 1000), 10, 500, 4],
    ["looping wraps into the loop range", create_playback_clock(5.5, true, 0, 1, true, 2), 6, 1000, 2.5],
    ["looping many times over", create_playback_clock(2, true, 0, 1, true, 2), 6, 9000, 3],
    ["a loop start at or past the end reads the loop start", create_playback_clock(3, true, 0, 1, true, 8), 6, 1000, 6],
    ["an infinite duration only bounds below", create_playback_clock(100, true, 0), Number.POSITIVE_INFINITY, 1000, 101],
  ])("%s", (_name, clock, duration, now, expected) => {
    expect(read_playback_clock(clock, duration, now)).toBeCloseTo(expected, 9);
  });
});

describe("clock helpers", () => {
  it("clamps times", () => {
    expect(clamp_time(Number.POSITIVE_INFINITY, 5)).toBe(0);
    expect(clamp_time(7, Number.NaN)).toBe(7);
    expect(clamp_time(-3, Number.NaN)).toBe(0);
  });

  it.each([
    [24, 1000 / 24],
    [0, 1000 / 30],
    [undefined, 1000 / 30],
    [Number.NaN, 1000 / 30],
    [240, 1000 / 60],
  ])("reads the clock of a %s fps view every %f ms", (fps, interval) => {
    expect(displayed_time_interval_ms(fps)).toBeCloseTo(interval, 9);
  });
});
