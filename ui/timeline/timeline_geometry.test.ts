import { describe, expect, it } from "vitest";
import { project_with, sequence_with, video_clip, video_item } from "../project/test_fixtures";
import { fade_in_after, fade_out_after, marker_time, no_snap, scrub_time, trim_end, trim_start } from "./drag_math";
import { filmstrip_frame_times } from "./filmstrip";
import { clamp_zoom, lane_content_width, ruler_steps, ruler_ticks, seconds_label } from "./geometry";
import { insertion_place } from "./insertion_place";
import { snap_moved_start, snap_points, timeline_snap } from "./snapping";

describe("ruler", () => {
  it.each([
    [12, 10, 2],
    [16, 5, 1],
    [31, 5, 1],
    [32, 1, 0.5],
    [6, 10, 2],
  ])("at %s px/s majors every %s s and minors every %s s", (pps, major, minor) => {
    expect(ruler_steps(pps)).toEqual({ major, minor });
  });

  it("covers one viewport of margin each side, widened to 30 s and starting at 0", () => {
    // 1140 px wide at 10 px/s: 100 s visible, scrolled to 300 s.
    const ticks = ruler_ticks(10, 1140, 3000);
    expect(ticks[0]).toEqual({ time: 180, major: true });
    expect(ticks[ticks.length - 1]!.time).toBe(510);
    expect(ruler_ticks(10, 1140, 0)[0]!.time).toBe(0);
  });

  it("marks majors on the grid without drifting over long windows", () => {
    const ticks = ruler_ticks(32, 2000, 0);
    expect(ticks.slice(0, 4)).toEqual([
      { time: 0, major: true },
      { time: 0.5, major: false },
      { time: 1, major: true },
      { time: 1.5, major: false },
    ]);
    const late = ticks.find((tick) => tick.time === 89)!;
    expect(late.major).toBe(true);
    expect(ticks.every((tick) => Number.isInteger(tick.time * 2))).toBe(true);
  });

  it("labels integers as they are and other times with one decimal", () => {
    expect([seconds_label(10), seconds_label(2.5), seconds_label(0)]).toEqual(["10s", "2.5s", "0s"]);
  });

  it("keeps the zoom on its steps within 6..48 and the lanes at least 760 px", () => {
    expect([clamp_zoom(3), clamp_zoom(13), clamp_zoom(60), clamp_zoom(Number.NaN)]).toEqual([6, 14, 48, 12]);
    expect([lane_content_width(60, 12), lane_content_width(100, 12)]).toEqual([760, 1200]);
  });
});

describe("snapping", () => {
  const sequence = () =>
    project_with([sequence_with("s", [[video_clip("a", "m", 0, 5), video_clip("b", "m", 10, 4)], [video_clip("c", "m", 20, 2)]])], [video_item("m")])
      .sequences[0]!;

  it("offers 0 and both edges of every clip but the dragged one", () => {
    expect(snap_points(sequence(), "b")).toEqual([0, 0, 5, 20, 22]);
  });

  it.each([
    [12, 5.6, 5],
    [12, 5.7, 5.7],
    [48, 5.16, 5],
    [48, 5.2, 5.2],
  ])("at %s px/s a time of %s snaps to %s", (pps, time, snapped) => {
    expect(timeline_snap(time, [0, 5, 14], pps)).toBe(snapped);
  });

  it("takes the later of two equally near points", () => {
    expect(timeline_snap(5, [4, 6], 4)).toBe(6);
  });

  it("snaps a moved clip's start first, else its end", () => {
    expect(snap_moved_start(4.8, 3, [0, 5, 14], 12)).toBe(5);
    expect(snap_moved_start(10.7, 3, [0, 5, 14], 12)).toBe(11);
    expect(snap_moved_start(8, 3, [0, 5, 14], 12)).toBe(8);
  });
});

describe("insertion place", () => {
  // Rows of 46 px from y 100, then the add row; jsdom lays nothing out, so each gets its box.
  function rows(container: HTMLElement, kind: string, tops: number[], height: number) {
    for (const top of tops) {
      const row = document.createElement("div");
      row.className = "timeline-layer-row";
      row.dataset.layerKind = kind;
      row.getBoundingClientRect = () => new DOMRect(0, top, 800, height);
      container.append(row);
    }
  }
  const container = document.createElement("div");
  rows(container, "video", [100, 146, 192], 46);
  const add = document.createElement("div");
  add.className = "timeline-add-row";
  add.getBoundingClientRect = () => new DOMRect(0, 238, 800, 34);
  container.append(add);
  rows(container, "audio", [272, 304], 32);

  it.each([
    ["5 px below a row's top edge: a new layer at that row", 151, true, { index: 1, edge: 146 }],
    ["20 px below it: on the lane", 166, true, null],
    ["on the lane, when any index will do: the first row whose middle is below", 166, false, { index: 1, edge: 146 }],
    ["the last row's bottom edge", 236, true, { index: 3, edge: 238 }],
    ["on the add row", 260, true, { index: 3, edge: 238 }],
  ] as const)("video rows, %s", (_, y, boundaryOnly, expected) => {
    expect(insertion_place(container, y, boundaryOnly)).toEqual(expected);
  });

  it("audio rows have no add row and their own zones", () => {
    expect(insertion_place(container, 302, true, "audio")).toEqual({ index: 1, edge: 304 });
    expect(insertion_place(container, 250, true, "audio")).toBeNull();
    expect(insertion_place(container, 340, true, "audio")).toEqual({ index: 2, edge: 336 });
  });
});

describe("filmstrip frames", () => {
  it.each([
    ["one frame in the middle of a short clip", 3, 1, 20, [2.5]],
    ["two frames from 4 s on", 6, 0, 20, [0.05, 6]],
    ["three frames from 12 s on, kept inside the media", 12, 10, 20, [10.05, 16, 19.95]],
    ["a source in past the media's end starts at its last frame", 4, 30, 20, [19.95, 19.95]],
  ])("%s", (_, duration, sourceIn, media, expected) => {
    expect(filmstrip_frame_times(duration, sourceIn, media).map((time) => Number(time.toFixed(2)))).toEqual(expected);
  });
});

describe("drag values", () => {
  const at = { start: 10, duration: 4, sourceIn: 2 };

  it("trims the start no earlier than the source's beginning, images down to 0", () => {
    expect(trim_start(at, "video", -5, no_snap)).toEqual({ start: 8, duration: 6, sourceIn: 0 });
    expect(trim_start(at, "image", -15, no_snap)).toEqual({ start: 0, duration: 14, sourceIn: 2 });
    expect(trim_start(at, "video", 10, no_snap)).toEqual({ start: 13.9, duration: 0.1, sourceIn: 5.9 });
  });

  it("snaps a trimmed edge and clamps it again", () => {
    expect(trim_start(at, "video", -1.7, () => 7)).toEqual({ start: 8, duration: 6, sourceIn: 0 });
    expect(trim_end(at, 1.2, (time) => Math.round(time))).toEqual({ start: 10, duration: 5, sourceIn: 2 });
    expect(trim_end(at, -9, no_snap).duration).toBe(0.1);
  });

  it("keeps fades within half the clip", () => {
    expect([fade_in_after(0, 4, 3), fade_in_after(1, 4, -2), fade_out_after(0.5, 4, -1)]).toEqual([2, 0, 1.5]);
  });

  it("keeps markers 0.1 s apart and within the extent", () => {
    const range = { inPoint: 2, outPoint: 8, extent: 60 };
    expect(marker_time("in", 2, 10, range, no_snap)).toBe(7.9);
    expect(marker_time("in", 2, -5, range, no_snap)).toBe(0);
    expect(marker_time("out", 8, -10, range, no_snap)).toBe(2.1);
    expect(marker_time("out", 8, 100, range, no_snap)).toBe(60);
    expect(marker_time("in", 2, 1.234, { extent: 60 }, no_snap)).toBe(3.23);
    expect(scrub_time(-3, 60, no_snap)).toBe(0);
    expect(scrub_time(75, 60, no_snap)).toBe(60);
  });
});
