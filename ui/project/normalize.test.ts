import { describe, expect, it } from "vitest";
import { create_default_project, create_output, default_blend_edge } from "./factories";
import type { ParticleClip } from "./model";
import {
  is_valid_quad,
  migrate_particle_emitters,
  normalize_aspect_ratio,
  normalize_blend_edge,
  normalize_edge_blend,
  normalize_loaded_project,
} from "./normalize";
import { normalize_sequence_options } from "./factories";
import { repair_project_records } from "./record_repair";
import { normalize_sequence_clips } from "./sequence_sync";
import { project_with, sequence_with } from "./test_fixtures";

describe("field normalisers", () => {
  it.each([
    ["not a number", "wide", 16 / 9],
    ["NaN", NaN, 16 / 9],
    ["infinity", Infinity, 16 / 9],
    ["too large", 25, 10],
    ["too small", 0.001, 0.01],
    ["many decimals", 1.23456789, 1.234568],
  ])("aspect ratio %s", (_name, value, expected) => {
    expect(normalize_aspect_ratio(value)).toBe(expected);
  });

  it.each([
    ["older {size, strength}", { size: 0.2, strength: 2 }, { bottomLength: 0.2, enabled: true, gamma: 2, position: 0, topLength: 0.2 }],
    ["NaN counts as missing", { topLength: NaN, gamma: NaN, position: Infinity }, default_blend_edge()],
    ["not a record", "edge", default_blend_edge()],
    ["wrong types", { enabled: "yes", topLength: "1" }, default_blend_edge()],
  ])("blend edge: %s", (_name, value, expected) => {
    expect(normalize_blend_edge(value)).toEqual(expected);
  });

  it("keeps a valid blend as the same record", () => {
    const blend = normalize_edge_blend(null);
    expect(normalize_edge_blend(blend)).toBe(blend);
    expect(normalize_edge_blend({ ...blend, gamma: NaN }).gamma).toBe(1);
  });

  it.each([
    [{ name: "  ", width: 10, height: 99999, fps: 500 }, { name: "Untitled Sequence", width: 16, height: 16384, fps: 240 }],
    [{ name: " A ", width: NaN, height: Infinity, fps: NaN }, { name: "A", width: 1920, height: 1080, fps: 30 }],
    [{ name: 5, width: 1280.6, height: 719.5, fps: 29.976 }, { name: "Untitled Sequence", width: 1281, height: 720, fps: 29.98 }],
  ])("sequence options %o", (input, expected) => {
    expect(normalize_sequence_options(input)).toEqual(expected);
  });

  it("accepts only quads with four finite corners", () => {
    const quad = { topLeft: { x: 0, y: 0 }, topRight: { x: 1, y: 0 }, bottomRight: { x: 1, y: 1 }, bottomLeft: { x: 0, y: 1 } };
    expect(is_valid_quad(quad)).toBe(true);
    expect(is_valid_quad({ ...quad, topRight: { x: NaN, y: 0 } })).toBe(false);
    expect(is_valid_quad({ ...quad, bottomLeft: { x: 0, y: Infinity } })).toBe(false);
    expect(is_valid_quad({ ...quad, bottomRight: undefined })).toBe(false);
  });
});

describe("normalize_loaded_project", () => {
  it("gives an empty project one output and nothing else", () => {
    const project = normalize_loaded_project({ id: "p", name: "P", mediaItems: [], sequences: [], surfaces: [], outputs: [] });
    expect(project.outputs).toHaveLength(1);
    expect(project.outputs[0]!.name).toBe("Output 1");
    expect(project.outputs[0]!.displayId).toBeUndefined();
    expect(project.surfaces).toEqual([]);
  });

  it("returns a sound project unchanged", () => {
    const project = normalize_loaded_project(create_default_project());
    expect(normalize_loaded_project(project)).toBe(project);
  });

  it("takes hostile records, repaired first, instead of throwing", () => {
    const hostile = {
      id: 7,
      mediaItems: [null, { id: "m", type: "video", name: "m.mp4", path: "/m.mp4", duration: NaN, width: "wide" }, { type: "video" }],
      sequences: [
        "junk",
        {
          id: "s",
          name: "S",
          duration: NaN,
          fps: Infinity,
          width: -5,
          height: 1080,
          inPoint: NaN,
          videoLayers: [
            { id: "l", clips: [
              { id: "c", type: "video", mediaItemId: "m", start: NaN, duration: -1, sourceIn: Infinity, opacity: 7, fadeIn: NaN, transform: { topLeft: {} } },
              { id: "x", type: "hologram" },
              { id: "t", type: "text", fontSize: NaN, fontWeight: 650, color: "red" },
            ] },
            { clips: [] },
          ],
        },
      ],
      surfaces: [{ id: "sf", sourceUv: "full", outputTransform: null, timelineOffset: NaN }],
      outputs: [{ id: "o", aspectRatio: Infinity, bake: "ready" }],
      allSurfaceInPoint: NaN,
    };
    const project = normalize_loaded_project(normalize_sequence_clips(repair_project_records(hostile)));
    expect(typeof project.id).toBe("string");
    expect(project.name).toBe("Untitled QIRO Project");
    const file = project.mediaItems.find((item) => item.id === "m")!;
    expect(file).toMatchObject({ nativeOptimizedKind: "none", proxyStatus: "none", missing: false });
    expect("objectUrl" in file).toBe(false);
    expect("duration" in file).toBe(false);
    expect("width" in file).toBe(false);
    const sequence = project.sequences[0]!;
    expect(project.sequences).toHaveLength(1);
    expect(sequence).toMatchObject({ duration: 0.1, fps: 30, width: 16, height: 1080 });
    expect(sequence.inPoint).toBeUndefined();
    expect(sequence.videoLayers).toHaveLength(1);
    const [clip, text] = sequence.videoLayers[0]!.clips;
    expect(clip).toMatchObject({ start: 0, duration: 0.1, sourceIn: 0, opacity: 1, volume: 1, muted: false });
    expect(clip!.fadeIn).toBeUndefined();
    expect(is_valid_quad(clip!.transform)).toBe(true);
    expect(text).toMatchObject({ type: "text", text: "Text", fontSize: 120, fontWeight: 700, color: "#ffffff", textAlign: "center" });
    expect(project.surfaces[0]).toMatchObject({ name: "Surface 1", enabled: true });
    expect(project.surfaces[0]!.timelineOffset).toBeUndefined();
    expect(is_valid_quad(project.surfaces[0]!.sourceUv)).toBe(true);
    expect(project.outputs[0]).toMatchObject({ aspectRatio: 1.777778, bake: { enabled: false, status: "none" } });
    expect("enabled" in project.outputs[0]!).toBe(false);
    expect(project.allSurfaceInPoint).toBeUndefined();
    // A sequence item is added for the sequence that lacked one.
    expect(project.mediaItems.some((item) => item.type === "sequence" && item.sequenceId === "s")).toBe(true);
    expect(JSON.stringify(project)).not.toMatch(/null/);
  });

  it("keeps surfaces enabled unless stored false", () => {
    const project = project_with([sequence_with("s", [[]])]);
    const stored = { ...project, surfaces: [{ ...project.surfaces[0]!, enabled: undefined as unknown as boolean }, { ...project.surfaces[0]!, id: "off", enabled: false }] };
    expect(normalize_loaded_project(stored).surfaces.map((s) => s.enabled)).toEqual([true, false]);
  });
});

describe("migrate_particle_emitters", () => {
  function with_emitter(x: number) {
    const project = create_default_project();
    const sequence = project.sequences[0]!;
    const clip = sequence.videoLayers[0]!.clips[0] as ParticleClip;
    const aspect = 1920 / 1080;
    const old = { ...clip, emitter: { ...clip.emitter, x, y: 0.5, width: aspect, height: 1 } };
    return { ...project, sequences: [{ ...sequence, videoLayers: [{ ...sequence.videoLayers[0]!, clips: [old] }] }] };
  }

  it("moves an emitter of the older normalised form into sequence pixels", () => {
    const migrated = migrate_particle_emitters(with_emitter(1920 / 1080 / 2));
    const emitter = (migrated.sequences[0]!.videoLayers[0]!.clips[0] as ParticleClip).emitter;
    expect(emitter).toMatchObject({ x: 960, y: 540, width: 1920, height: 1080 });
  });

  it("leaves an emitter off by 1e-5 alone", () => {
    const project = with_emitter(1920 / 1080 / 2 + 1e-5);
    expect(migrate_particle_emitters(project)).toBe(project);
  });
});

describe("create_output", () => {
  it("places the third output at x = 32/9, width 16/9", () => {
    const third = create_output({ outputs: [create_output({ outputs: [] }), create_output({ outputs: [] })] });
    expect(third.name).toBe("Output 3");
    expect(third.transform.topLeft.x).toBeCloseTo(32 / 9, 12);
    expect(third.transform.topRight.x - third.transform.topLeft.x).toBeCloseTo(16 / 9, 12);
  });
});
