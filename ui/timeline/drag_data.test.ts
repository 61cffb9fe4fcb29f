import { afterEach, describe, expect, it } from "vitest";
import { project_with, sequence_with, video_item } from "../project/test_fixtures";
import {
  clear_page_drag,
  MEDIA_ID_TYPE,
  PARTICLE_PRESET_TYPE,
  read_dragged_media_id,
  read_particle_preset_drag,
  read_text_preset_drag,
  set_page_drag,
  TEXT_PRESET_TYPE,
} from "./drag_data";
import { split_dropped_files } from "./dropped_files";
import { filmstrip_frame_times } from "./filmstrip";
import { shown_timeline } from "./shown_timeline";

function data(entries: Record<string, string>) {
  return { types: Object.keys(entries), getData: (type: string) => entries[type] ?? "" };
}

const items = [{ id: "m1" }, { id: "m2" }];

describe("drag data", () => {
  afterEach(clear_page_drag);

  it.each([
    ["the typed id", { [MEDIA_ID_TYPE]: "m2", "text/plain": "qiro-media:m1" }, "m2"],
    ["the prefixed plain text", { "text/plain": "qiro-media:m1" }, "m1"],
    ["plain text naming an item", { "text/plain": "m2" }, "m2"],
    ["plain text naming nothing", { "text/plain": "hello" }, ""],
    ["nothing during a text preset drag", { [TEXT_PRESET_TYPE]: '{"fontFamily":"Arial"}', [MEDIA_ID_TYPE]: "m1" }, ""],
  ])("a media drag reads %s", (_, entries, expected) => {
    expect(read_dragged_media_id(data(entries), items)).toBe(expected);
  });

  it("falls back to the page's own drag, which hides the data until the drop", () => {
    set_page_drag({ mediaItemId: "m1" });
    expect(read_dragged_media_id(data({}), items)).toBe("m1");
    set_page_drag({ mediaItemId: null, particlePreset: "dust" });
    expect(read_dragged_media_id(data({}), items)).toBe("");
  });

  it.each([
    ["JSON", { [TEXT_PRESET_TYPE]: '{"fontFamily":"  Noto Sans "}' }, "Noto Sans"],
    ["the prefixed fallback", { "text/plain": 'qiro-text-preset:{"fontFamily":"Arial"}' }, "Arial"],
    ["an empty family", { [TEXT_PRESET_TYPE]: '{"fontFamily":"  "}' }, ""],
    ["broken JSON", { [TEXT_PRESET_TYPE]: "{font" }, ""],
    ["a JSON array", { [TEXT_PRESET_TYPE]: '["Arial"]' }, ""],
    ["a family that is not text", { [TEXT_PRESET_TYPE]: '{"fontFamily":5}' }, ""],
  ])("a text preset from %s", (_, entries, expected) => {
    expect(read_text_preset_drag(data(entries))).toBe(expected);
  });

  it("cuts preset texts to 100 characters and reads the page's preset", () => {
    expect(read_particle_preset_drag(data({ [PARTICLE_PRESET_TYPE]: JSON.stringify({ preset: "x".repeat(150) }) }))).toHaveLength(100);
    set_page_drag({ fontFamily: `  ${"f".repeat(120)}` });
    expect(read_text_preset_drag(data({}))).toBe("f".repeat(100));
  });
});

describe("dropped files", () => {
  it("refuses files of a kind that cannot be imported", () => {
    const files = [{ name: "clip.MOV" }, { name: "notes.txt", type: "text/plain" }, { name: "shot", type: "image/png" }, { name: "README" }];
    const { accepted, refused } = split_dropped_files(files);
    expect(accepted.map((file) => file.name)).toEqual(["clip.MOV", "shot"]);
    expect(refused.map((file) => file.name)).toEqual(["notes.txt", "README"]);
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

describe("shown timeline", () => {
  const project = project_with([sequence_with("a", [[]]), sequence_with("b", [[]])], [video_item("m")]);

  it("shows all surfaces while nothing on a timeline or a surface is selected", () => {
    const shown = shown_timeline(project, { type: "mediaItem", id: "m" }, []);
    expect(shown.allSurface).toBe(true);
    expect(shown.sequence?.videoLayers.map((layer) => layer.id)).toEqual(["surface-b", "surface-a"]);
  });

  it("shows the active sequence for a sequence, a timeline item or a selected surface", () => {
    for (const [selection, surfaces] of [
      [{ type: "sequence", id: "b" }, []],
      [{ type: "videoLayer", id: "a-layer0" }, []],
      [{ type: "projectionTarget", id: "surface-b" }, ["surface-b"]],
    ] as const) {
      expect(shown_timeline(project, selection, surfaces)).toEqual({ sequence: project.sequences[0], allSurface: false });
    }
  });

  it("shows nothing without surfaces, and the active sequence when no surface has a source", () => {
    expect(shown_timeline({ ...project, surfaces: [] }, { type: "project", id: "p" }, [])).toEqual({ sequence: null, allSurface: false });
    const sourceless = { ...project, surfaces: project.surfaces.map(({ sourceSequenceId: _, ...surface }) => surface) };
    expect(shown_timeline(sourceless, { type: "project", id: "p" }, []).sequence?.id).toBe("a");
  });
});
