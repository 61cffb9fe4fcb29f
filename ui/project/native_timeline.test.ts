import { describe, expect, it } from "vitest";
import { build_all_surface_sequence } from "./all_surface";
import type { Project, Sequence, TextClip } from "./model";
import { build_native_timeline_state, outer_span, quality_render_size, select_native_clip_source, sync_native_timeline } from "./native_timeline";
import { create_text_clip } from "./text_clips";
import { encode_yuva420, type CanvasFactory } from "./text_raster";
import { image_clip, project_with, sequence_clip, sequence_with, video_clip, video_item } from "./test_fixtures";

/** A canvas whose 2D context records the text drawn and reads back opaque white. */
function fake_canvas(log: { font?: string; lines: string[] }): CanvasFactory {
  return (width, height) =>
    ({
      width,
      height,
      getContext: () => ({
        clearRect() {},
        set font(value: string) {
          log.font = value;
        },
        fillText(text: string) {
          log.lines.push(text);
        },
        getImageData: (_x: number, _y: number, w: number, h: number) => ({ data: new Uint8ClampedArray(w * h * 4).fill(255) }),
      }),
    }) as unknown as HTMLCanvasElement;
}

const no_canvas: CanvasFactory = () => null;

function text_over_video(size: Partial<Sequence> = {}): Project {
  const base = sequence_with("s", [[]], size);
  const text = create_text_clip(base, 0, "Hi\r\nthere");
  return project_with([{ ...base, videoLayers: [{ ...base.videoLayers[0]!, clips: [text] }, { ...base.videoLayers[0]!, id: "s-layer1", clips: [video_clip("v", "m", 0, 5)] }] }], [video_item("m")]);
}

describe("build_native_timeline_state", () => {
  it("numbers states from the wall clock upwards and keeps the key order of the record", () => {
    const project = text_over_video();
    const loaded = Date.now();
    const first = build_native_timeline_state(project, project.sequences[0]!, 1, false, { createCanvas: no_canvas });
    const second = build_native_timeline_state(project, project.sequences[0]!, 1, false, { createCanvas: no_canvas });
    // A reloaded page starts above whatever the engine accepted before.
    expect(first.syncRevision).toBeGreaterThanOrEqual(loaded);
    expect(second.syncRevision).toBeGreaterThan(first.syncRevision);
    expect(Object.keys(first)).toEqual([
      "syncRevision", "currentTime", "isPlaying", "playbackRate", "clips", "sequences", "fallbackSequenceId", "sequenceWidth",
      "sequenceHeight", "renderWidth", "renderHeight", "renderScale", "surfaces", "outputs", "bakeMode",
    ]);
  });

  it("sends the lower layer first and draws text at a third of its size at 360p", () => {
    const project = text_over_video();
    const log: { font?: string; lines: string[] } = { lines: [] };
    const state = build_native_timeline_state(project, project.sequences[0]!, 1, true, { quality: "360p", createCanvas: fake_canvas(log) });
    expect(state.clips.map((c) => c.id)).toEqual(["s:v", `s:${(project.sequences[0]!.videoLayers[0]!.clips[0] as TextClip).id}`]);
    expect([state.renderWidth, state.renderHeight, state.renderScale]).toEqual([640, 360, 1 / 3]);
    expect(log.font).toBe("700 40px Arial");
    expect(log.lines).toEqual(["Hi", "there"]);
    const text = state.clips[1]!;
    expect(text).toMatchObject({ width: 640, height: 360, fps: 0, alphaMode: "straight", isVideo: false, path: "" });
    expect(atob(text.staticFrameBase64!).length).toBe(2 * 640 * 360 + 2 * 320 * 180);
  });

  it("draws a text clip once for all the updates of its playback, and again when it changes", () => {
    // A small sequence: each raster costs a frame's encoding, slow in jsdom.
    const project = text_over_video({ width: 640, height: 360 });
    const drawn: string[] = [];
    const log = { lines: [] as string[] };
    const counting: CanvasFactory = (width, height) => {
      drawn.push(`${width}x${height}`);
      return fake_canvas(log)(width, height);
    };
    const frames = [0.5, 1, 1.5, 2].map((time) => build_native_timeline_state(project, project.sequences[0]!, time, true, { createCanvas: counting }).clips[1]!.staticFrameBase64);
    expect(drawn).toEqual(["640x360"]);
    expect(new Set(frames).size).toBe(1);
    build_native_timeline_state(project, project.sequences[0]!, 1, true, { quality: "240p", createCanvas: counting });
    const sequence = project.sequences[0]!;
    const layer = sequence.videoLayers[0]!;
    const edited = { ...project, sequences: [{ ...sequence, videoLayers: [{ ...layer, clips: [{ ...(layer.clips[0] as TextClip), text: "Bye" }] }, sequence.videoLayers[1]!] }] };
    build_native_timeline_state(edited, edited.sequences[0]!, 1, true, { createCanvas: counting });
    expect(drawn).toEqual(["640x360", "427x240", "640x360"]);
    expect(log.lines.at(-1)).toBe("Bye");
  });

  it("leaves out a text clip whose raster failed", () => {
    const project = text_over_video();
    const state = build_native_timeline_state(project, project.sequences[0]!, 1, false, { createCanvas: no_canvas });
    expect(state.clips.map((c) => c.id)).toEqual(["s:v"]);
  });

  it("adds a surface's offset to its sequence's clips", () => {
    const shown = sequence_with("shown", [[video_clip("c", "m", 0, 2)]]);
    const edited = sequence_with("edited", [[]]);
    const base = project_with([edited, shown], [video_item("m")]);
    const project: Project = { ...base, surfaces: base.surfaces.map((s) => (s.sourceSequenceId === "shown" ? { ...s, timelineOffset: 5 } : s)) };
    const at = (t: number) => build_native_timeline_state(project, edited, t, false).clips;
    expect(at(6).map((c) => [c.id, c.start])).toEqual([["shown:c", 5]]);
    expect(at(4)).toEqual([]);
  });

  it("while playing, also sends the clips that start within the next seconds, in layer order and as seen just after their start", () => {
    const inner = sequence_with("inner", [[video_clip("leaf", "m", 0, 1.2), video_clip("leaf2", "m", 1.2, 5)]]);
    const shown = sequence_with("s", [
      [video_clip("top", "m", 5.5, 2, { fadeIn: 1 }), video_clip("late", "m", 7, 2)],
      [video_clip("a", "m", 0, 5), video_clip("b", "m", 5, 5)],
      [sequence_clip("n", inner, 5, 5)],
    ]);
    const project = project_with([shown, inner], [video_item("m")], false);
    const ids = (playing: boolean) => build_native_timeline_state(project, shown, 4.5, playing).clips.map((clip) => clip.id);
    expect(ids(false)).toEqual(["s:a"]);
    // Lower layers first among the clips on at once; "late" starts 2.5 s ahead; the nested leaf2 at 5 + 1.2.
    expect(ids(true)).toEqual(["s:n:leaf2", "s:n:leaf", "s:b", "s:top", "s:a"]);
    const top = build_native_timeline_state(project, shown, 4.5, true).clips.find((clip) => clip.id === "s:top")!;
    expect(top).toMatchObject({ start: 5.5, duration: 2 });
    expect(top.opacity).toBeGreaterThan(0);
  });

  it("maps nested clips onto the outer timeline, cut to the nesting clip's window, with ids of the whole path", () => {
    const inner = sequence_with("inner", [[video_clip("leaf", "m", 0, 10)]], { inPoint: 4, outPoint: 7 });
    const outer = sequence_with("outer", [[sequence_clip("n1", inner, 2, 3, { sourceIn: 4 })], [sequence_clip("n2", inner, 1, 3, { sourceIn: 4 })]]);
    const project = project_with([outer, inner], [video_item("m")], false);
    const state = build_native_timeline_state(project, project.sequences[0]!, 3, false);
    const byId = Object.fromEntries(state.clips.map((c) => [c.id, [c.start, c.duration, c.sourceIn]]));
    // n1 shows inner from 4 s: the leaf starts at 2 - 4 = -2 on the outer timeline, cut to [2, 5].
    expect(byId["outer:n1:leaf"]).toEqual([2, 3, 4]);
    expect(byId["outer:n2:leaf"]).toEqual([1, 3, 4]);
    // The engine's source time t - start + sourceIn matches the evaluation: 3 - 2 + 4 = 5.
    expect(outer_span({ start: 1, duration: 1, sourceIn: 0 }, [])).toEqual({ start: 1, duration: 1, sourceIn: 0 });
  });

  it("lists the all-surface timeline first and then the surfaces' own sequences", () => {
    const busy = sequence_with("busy", [[video_clip("a", "m", 0, 3)], [video_clip("b", "m", 1, 5)]]);
    const project = project_with([busy], [video_item("m")]);
    const timeline = build_all_surface_sequence(project) as Sequence;
    const state = build_native_timeline_state(project, timeline, 2, false);
    expect(state.sequences.map((s) => s.id)).toEqual(["all-surface-sequences", "busy"]);
    expect(state.fallbackSequenceId).toBe("all-surface-sequences");
    expect(state.clips.map((c) => c.id)).toEqual([
      "all-surface-sequences:surface-busy:busy:b",
      "all-surface-sequences:surface-busy:busy:a",
      "busy:b",
      "busy:a",
    ]);
    expect(new Set(state.clips.map((c) => c.id)).size).toBe(state.clips.length);
  });

  it("sends an image clip as a still of its source", () => {
    const image = { ...video_item("img"), type: "image" as const, path: "/img.png", duration: undefined, fps: undefined, width: undefined, height: undefined };
    const project = project_with([sequence_with("s", [[image_clip("i", "img", 0, 5)]])], [image]);
    const [clip] = build_native_timeline_state(project, project.sequences[0]!, 1, false).clips;
    expect(clip).toMatchObject({ isVideo: false, fps: 0, path: "/img.png", width: 1920, height: 1080, alphaMode: "none" });
  });

  it("carries the bake token and a sane rate", () => {
    const project = text_over_video();
    const state = build_native_timeline_state(project, project.sequences[0]!, NaN, false, { rate: -2, bakeToken: { frameIndex: 7, targetTime: 0.25 } });
    expect(state).toMatchObject({ currentTime: 0, playbackRate: 1, bakeMode: true, bakeFrameIndex: 7, bakeTargetTime: 0.25 });
  });
});

describe("sources and sizes", () => {
  it.each([
    ["hap", { nativeOptimizedStatus: "available", nativeOptimizedPath: "/hap.mov", alphaMode: "premultiplied", hasAlpha: true, path: "/a.mov" }, "/hap.mov", "native-optimized"],
    ["webm", { nativeOptimizedStatus: "available", nativeOptimizedPath: "/hap.mov", hasAlpha: true, path: "/a.WebM" }, "/a.WebM", "webm-alpha-original"],
    ["hap", { nativeOptimizedStatus: "available", nativeOptimizedKind: "hap", path: "/source-hap.mov" }, "/source-hap.mov", "original"],
  ] as const)("preference %s picks %s", (preference, fields, path, kind) => {
    expect(select_native_clip_source(video_item("m", fields), preference)).toMatchObject({ path, kind });
  });

  it.each([
    [1920, 1080, "360p", 640, 360],
    [100, 50, "720p", 100, 50],
    [1920.4, 1080, "full", 1920, 1080],
  ] as const)("render size of %d x %d at %s", (w, h, q, rw, rh) => {
    expect(quality_render_size(w, h, q)).toEqual({ width: rw, height: rh });
  });

  it("encodes a 3 x 3 opaque white picture as 26 bytes of limited-range YUVA", () => {
    const bytes = encode_yuva420(new Uint8ClampedArray(36).fill(255), 3, 3);
    expect(bytes.length).toBe(26);
    expect([...bytes.subarray(0, 9)]).toEqual(Array(9).fill(235));
    expect([...bytes.subarray(9, 17)]).toEqual(Array(8).fill(128));
    expect([...bytes.subarray(17)]).toEqual(Array(9).fill(255));
  });

  // The native compositor's reading of the planes (BT.709, limited range).
  const compositor_rgb = (y: number, u: number, v: number) => {
    const l = ((y - 16) * 255) / 219;
    const cb = ((u - 128) * 255) / 224;
    const cr = ((v - 128) * 255) / 224;
    return [l + 1.5748 * cr, l - 0.187324 * cb - 0.468124 * cr, l + 1.8556 * cb].map((c) => Math.round(Math.min(255, Math.max(0, c))));
  };

  it.each([
    [255, 0, 0],
    [0, 255, 0],
    [0, 0, 255],
    [255, 255, 0],
    [0, 255, 255],
    [255, 0, 255],
    [128, 128, 128],
    [224, 172, 104],
  ])("encodes %d, %d, %d so that the compositor reads it back", (r, g, b) => {
    const rgba = new Uint8ClampedArray(4 * 4 * 4);
    for (let i = 0; i < 16; i += 1) rgba.set([r, g, b, 255], i * 4);
    const bytes = encode_yuva420(rgba, 4, 4);
    const read = compositor_rgb(bytes[0]!, bytes[16]!, bytes[20]!);
    for (const [channel, wanted] of [r, g, b].entries()) expect(Math.abs(read[channel]! - wanted)).toBeLessThanOrEqual(1);
  });
});

describe("sync_native_timeline", () => {
  it("sends the state under timelineState and reports a failure", async () => {
    const project = text_over_video();
    const sent: unknown[] = [];
    await sync_native_timeline(async (command, args) => sent.push([command, Object.keys(args)]), project, project.sequences[0]!, 0, false);
    expect(sent).toEqual([["update_native_timeline", ["timelineState"]]]);
    const errors: string[] = [];
    const quiet = console.error;
    console.error = () => {};
    await sync_native_timeline(async () => Promise.reject(new Error("engine gone")), project, project.sequences[0]!, 0, false, {}, (m) => errors.push(m));
    console.error = quiet;
    expect(errors).toEqual(["engine gone"]);
  });
});
