import { describe, expect, it } from "vitest";
import { all_surface_timeline_edits } from "./all_surface_edits";
import { create_initial_state } from "./state";
import { create_project_store } from "./store";
import { build_all_surface_sequence, composite_layer_to_surface_index, split_composite_id } from "./all_surface";
import type { Project } from "./model";
import {
  all_surface_extent,
  all_surface_play_end,
  all_surface_range_duration,
  sequence_range_duration,
  sequence_timeline_extent,
  surfaces_play_end,
} from "./sequence_ranges";
import { normalize_sequence_clips } from "./sequence_sync";
import { project_with, sequence_clip, sequence_with, video_clip, video_item } from "./test_fixtures";

describe("sequence ranges", () => {
  it.each([
    [{ outPoint: 3, inPoint: 1 }, 2],
    [{ outPoint: 1, inPoint: 1 }, 0.1],
    [{}, 8],
  ])("range duration of %o", (points, expected) => {
    expect(sequence_range_duration({ ...sequence_with("s", [[video_clip("c", "m", 0, 8)]], { duration: 8 }), ...points })).toBe(expected);
  });

  it("extends the timeline to at least 60 s and to the time", () => {
    const sequence = sequence_with("s", [[]], { duration: 8 });
    expect(sequence_timeline_extent(sequence, 5)).toBe(60);
    expect(sequence_timeline_extent(sequence, 75)).toBe(75);
    expect(sequence_timeline_extent(undefined, 75)).toBe(0);
  });
});

describe("normalize_sequence_clips", () => {
  it("makes sequence clips and sequence items follow their sequence's range", () => {
    const inner = sequence_with("inner", [[video_clip("v", "m", 0, 8)]], { duration: 8 });
    const outer = sequence_with("outer", [[sequence_clip("nest", inner, 0, 8, { fadeIn: 2, fadeOut: 2 })]]);
    const project = project_with([outer, inner], [video_item("m")]);
    const cut: Project = { ...project, sequences: project.sequences.map((s) => (s.id === "inner" ? { ...s, outPoint: 3 } : s)) };
    const normalized = normalize_sequence_clips(cut);
    const nest = normalized.sequences[0]!.videoLayers[0]!.clips[0]!;
    expect(nest).toMatchObject({ duration: 3, sourceIn: 0, fadeIn: 1.5, fadeOut: 1.5 });
    expect(normalized.sequences[0]!.duration).toBe(3);
    const item = normalized.mediaItems.find((i) => i.type === "sequence" && i.sequenceId === "inner")!;
    expect(item.duration).toBe(3);
    expect(normalize_sequence_clips(normalized)).toBe(normalized);
  });
});

describe("all-surface timeline", () => {
  const one_video = sequence_with("solo", [[video_clip("v", "m", 0, 4, { linkId: "L" })]], { duration: 4 });
  const busy = sequence_with("busy", [[video_clip("a", "m", 0, 3)], [video_clip("b", "m", 1, 5)]], { duration: 6, inPoint: 1 });

  it("has one layer per surface with a source, the last surface on top", () => {
    const base = project_with([busy], [video_item("m")]);
    const project: Project = {
      ...base,
      surfaces: [base.surfaces[0]!, { ...base.surfaces[0]!, id: "second", name: "Second", timelineOffset: 2 }],
    };
    const timeline = build_all_surface_sequence(project)!;
    expect(timeline.id).toBe("all-surface-sequences");
    expect(timeline.videoLayers.map((l) => l.id)).toEqual(["second", "surface-busy"]);
    expect(timeline.videoLayers[0]!.clips[0]).toMatchObject({ id: "second:busy", start: 2, duration: 5, sourceIn: 1, includeAudio: true });
    const dragged = build_all_surface_sequence(project, { second: { start: 7, duration: 2, sourceIn: 3 } })!;
    expect(dragged.videoLayers[0]!.clips[0]).toMatchObject({ start: 7, duration: 2, sourceIn: 3 });
  });

  it("shows a sequence holding one video clip as that clip, ids prefixed by the surface", () => {
    const project = project_with([one_video], [video_item("m")]);
    const clip = build_all_surface_sequence(project)!.videoLayers[0]!.clips[0]!;
    expect(clip).toMatchObject({ id: "surface-solo:v", type: "video", linkId: "surface-solo:L" });
  });

  it("is none without surface sources, and its ranges follow offsets and enabled surfaces", () => {
    const project = project_with([busy], [video_item("m")], false);
    expect(build_all_surface_sequence(project)).toBeNull();
    expect(all_surface_play_end(project)).toBe(0);
    expect(all_surface_range_duration(project)).toBe(0.1);
    const shown = project_with([busy], [video_item("m")]);
    const offset: Project = { ...shown, surfaces: [{ ...shown.surfaces[0]!, timelineOffset: 10 }] };
    expect(all_surface_play_end(offset)).toBe(16);
    expect(all_surface_range_duration(offset)).toBe(16);
    expect(surfaces_play_end(offset.surfaces, offset.sequences)).toBe(16);
    expect(surfaces_play_end([{ ...offset.surfaces[0]!, enabled: false }], offset.sequences)).toBeUndefined();
    expect(all_surface_extent(offset, 0)).toBe(70);
    const off: Project = { ...offset, surfaces: [{ ...offset.surfaces[0]!, enabled: false }], allSurfaceOutPoint: 12 };
    expect(all_surface_extent(off, 0)).toBe(12);
  });

  it.each([
    ["s:c", { surfaceId: "s", sourceId: "c" }],
    ["s:c:d", { surfaceId: "s", sourceId: "c:d" }],
    [":c", null],
    ["s:", null],
    ["plain", null],
  ])("splits the composite id %s", (id, expected) => {
    expect(split_composite_id(id)).toEqual(expected);
  });

  it("maps a reversed layer index back to a surface index", () => {
    expect([-1, 0, 1, 3, 9].map((i) => composite_layer_to_surface_index(i, 3))).toEqual([3, 3, 2, 0, 0]);
  });
});

describe("all-surface timeline edits", () => {
  it("turns a composite clip's move into the surface's offset and its resize into source points", () => {
    const busy = sequence_with("busy", [[video_clip("a", "m", 0, 3)], [video_clip("b", "m", 1, 5)]], { duration: 6 });
    const store = create_project_store(create_initial_state());
    store.loadProject(project_with([busy], [video_item("m")]));
    let overrides = {};
    const edits = all_surface_timeline_edits(store, { get: () => overrides, set: (next) => (overrides = next) });
    edits.moveClipPreview("surface-busy:busy", 3);
    expect(overrides).toEqual({ "surface-busy": { start: 3, duration: 6, sourceIn: 0 } });
    edits.moveClip("surface-busy:busy", 3.456, 0);
    expect(store.getState().project.surfaces[0]!.timelineOffset).toBe(3.46);
    expect(overrides).toEqual({});
    edits.resizeClip("surface-busy:busy", 3.46, 2, 1, 3.46, 6, 0);
    const sequence = store.getState().project.sequences[0]!;
    expect([sequence.inPoint, sequence.outPoint]).toEqual([1, 3]);
    edits.selectVideoClip("surface-busy:busy");
    expect(store.getState().selection).toEqual({ type: "sequence", id: "busy" });
    expect(store.getState().project.activeSequenceId).toBe("busy");
  });

  it("trims a composite clip's start in place, as one undo entry", () => {
    const busy = sequence_with("busy", [[video_clip("a", "m", 0, 3)], [video_clip("b", "m", 1, 5)]], { duration: 6 });
    const store = create_project_store(create_initial_state());
    store.loadProject(project_with([busy], [video_item("m")]));
    store.updateSurface("surface-busy", { timelineOffset: 2 });
    const undoBefore = store.getState().undoStack.length;
    const edits = all_surface_timeline_edits(store, { get: () => ({}), set: () => {} });
    // The start handle dragged 1.5 s right: start 2 -> 3.5, source in 0 -> 1.5.
    edits.resizeClip("surface-busy:busy", 3.5, 4.5, 1.5, 2, 6, 0);
    const clip = build_all_surface_sequence(store.getState().project)!.videoLayers[0]!.clips[0]!;
    expect([clip.start, clip.sourceIn, clip.duration]).toEqual([3.5, 1.5, 4.5]);
    expect(store.getState().undoStack).toHaveLength(undoBefore + 1);
    store.undo();
    expect(store.getState().project.surfaces[0]!.timelineOffset).toBe(2);
    expect(store.getState().project.sequences[0]!.inPoint).toBeUndefined();
  });

  it("records nothing for a press that moves nothing: no entry, redo kept, no points written", () => {
    const busy = sequence_with("busy", [[video_clip("a", "m", 0, 3)], [video_clip("b", "m", 1, 5)]], { duration: 6 });
    const store = create_project_store(create_initial_state());
    store.loadProject(project_with([busy], [video_item("m")]));
    const edits = all_surface_timeline_edits(store, { get: () => ({}), set: () => {} });
    store.updateSurface("surface-busy", { name: "Wall" });
    store.undo();
    const before = store.getState();
    // A click on the body, then on each trim handle: released where pressed.
    edits.moveClip("surface-busy:busy", 0, 0);
    edits.resizeClip("surface-busy:busy", 0, 6, 0, 0, 6, 0);
    expect(store.getState().project).toBe(before.project);
    expect(store.getState().undoStack).toHaveLength(0);
    expect(store.getState().redoStack).toHaveLength(1);
    // An end trim writes only the out point it moved, as one entry.
    edits.resizeClip("surface-busy:busy", 0, 4, 0, 0, 6, 0);
    expect(store.getState().undoStack).toHaveLength(1);
    expect(store.getState().project.sequences[0]!.outPoint).toBe(4);
  });
});
