// Golden native states of small projects, checked into tests/fixtures and read
// back by the native record reader (the contract test on the C++ side), in
// the object form and in the array form they are sent in, which the native
// side reads to the same records. Regenerate with QIRO_UPDATE_FIXTURES=1
// after a deliberate change.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { build_all_surface_sequence } from "./all_surface";
import { create_output } from "./factories";
import type { ParticleClip, Project, Sequence, TextClip } from "./model";
import { build_native_timeline_state, type NativeStateOptions } from "./native_timeline";
import { native_timeline_state_wire } from "./native_timeline_wire";
import { create_particle_clip } from "./particles";
import { create_text_clip } from "./text_clips";
import type { CanvasFactory } from "./text_raster";
import { native_timeline_state_of_wire, project_with, sequence_clip, sequence_with, video_clip, video_item } from "./test_fixtures";

const fixtures = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "tests", "fixtures", "native_timeline");

/** A canvas whose pixels depend only on their position: the planes are reproducible. */
const pattern_canvas: CanvasFactory = (width, height) =>
  ({
    width,
    height,
    getContext: () => ({
      clearRect() {},
      fillText() {},
      getImageData: (_x: number, _y: number, w: number, h: number) => {
        const data = new Uint8ClampedArray(w * h * 4);
        for (let i = 0; i < w * h; i += 1) data.set([255, (i * 7) % 256, 0, i % 3 === 0 ? 255 : 0], i * 4);
        return { data };
      },
    }),
  }) as unknown as HTMLCanvasElement;

function fixed_text(sequence: Sequence, id: string, start: number): TextClip {
  return { ...create_text_clip(sequence, start, "Hello\nQIRO"), id };
}

function fixed_particle(sequence: Sequence, id: string): ParticleClip {
  return { ...create_particle_clip(sequence, "embers", 0), id, seed: 123456789, fadeIn: 0.5 };
}

function with_outputs(project: Project): Project {
  const first = { ...create_output({ outputs: [] }), id: "output-1" };
  const second = { ...create_output({ outputs: [first] }, "1920:0:1920x1080"), id: "output-2", enabled: false };
  return { ...project, outputs: [first, second] };
}

function small(id: string, clips: Sequence["videoLayers"][number]["clips"][], extra: Partial<Sequence> = {}): Sequence {
  return sequence_with(id, clips, { width: 32, height: 18, ...extra });
}

function layered(): { project: Project; timeline: Sequence; time: number; options: NativeStateOptions } {
  const base = small("main", [[]]);
  const main: Sequence = {
    ...base,
    videoLayers: [
      { ...base.videoLayers[0]!, clips: [fixed_text(base, "title", 0)] },
      { ...base.videoLayers[0]!, id: "main-layer1", clips: [fixed_particle(base, "sparks")] },
      { ...base.videoLayers[0]!, id: "main-layer2", clips: [video_clip("film", "m", 0, 6, { opacity: 0.8, fadeIn: 1 })] },
    ],
  };
  const side = small("side", [[video_clip("alpha", "w", 0, 4)]]);
  const project = with_outputs(project_with([main, side], [
    video_item("m", { nativeOptimizedStatus: "available", nativeOptimizedPath: "/cache/m-hap.mov", nativeOptimizedKind: "hap" }),
    video_item("w", { path: "/media/w.webm", hasAlpha: true, alphaMode: "straight", width: 640, height: 360, fps: 25 }),
  ]));
  const offset: Project = { ...project, surfaces: project.surfaces.map((s) => (s.id === "surface-side" ? { ...s, timelineOffset: 1.5 } : s)) };
  return { project: offset, timeline: offset.sequences[0]!, time: 2.5, options: { quality: "240p", preference: "hap", createCanvas: pattern_canvas } };
}

function nested(): { project: Project; timeline: Sequence; time: number; options: NativeStateOptions } {
  const inner = small("inner", [[video_clip("leaf", "m", 0, 10)]], { inPoint: 2, outPoint: 6 });
  const outer = small("outer", [[sequence_clip("first", inner, 1, 4, { sourceIn: 2, opacity: 0.5 })], [sequence_clip("second", inner, 0, 4, { sourceIn: 2 })]]);
  const project = with_outputs(project_with([outer, inner], [video_item("m")], false));
  return { project, timeline: project.sequences[0]!, time: 3, options: { preference: "webm", createCanvas: pattern_canvas } };
}

function all_surfaces(): { project: Project; timeline: Sequence; time: number; options: NativeStateOptions } {
  const solo = small("solo", [[video_clip("only", "m", 0, 5)]]);
  const busy = small("busy", [[video_clip("a", "m", 0, 3)], [fixed_text(sequence_with("t", [[]], { width: 32, height: 18 }), "words", 1)]]);
  const project = with_outputs(project_with([solo, busy], [video_item("m")]));
  const timeline = build_all_surface_sequence(project)!;
  return { project, timeline, time: 2, options: { rate: 2, createCanvas: pattern_canvas, bakeToken: { frameIndex: 60, targetTime: 2 } } };
}

const CASES = { layered, nested, all_surfaces };

function matches_fixture(file: string, text: string): void {
  if (process.env.QIRO_UPDATE_FIXTURES === "1") {
    mkdirSync(dirname(file), { recursive: true });
    writeFileSync(file, text);
  }
  expect(existsSync(file), `${file} is missing; run with QIRO_UPDATE_FIXTURES=1`).toBe(true);
  expect(text).toBe(readFileSync(file, "utf8"));
}

describe("golden native timeline states", () => {
  it.each(Object.entries(CASES))("%s matches its fixture, in both forms", (name, make) => {
    const { project, timeline, time, options } = make();
    const state = { ...build_native_timeline_state(project, timeline, time, true, options), syncRevision: 1 };
    matches_fixture(join(fixtures, `${name}.json`), `${JSON.stringify(state, null, 2)}\n`);
    const wire = native_timeline_state_wire(state);
    // Every field has its place: the array form reads back as the state.
    expect(native_timeline_state_of_wire(JSON.parse(JSON.stringify(wire)))).toEqual(state);
    matches_fixture(join(fixtures, "wire", `${name}.json`), `${JSON.stringify(wire)}\n`);
  });
});
