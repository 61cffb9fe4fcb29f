import { describe, expect, it } from "vitest";
import { rect_to_quad } from "./geometry";
import { clip_fade_factor, evaluate_active_visual_clips, upcoming_video_clips, visible_active_clips } from "./active_clips";
import { create_text_clip } from "./text_clips";
import { image_clip, sequence_clip, sequence_with, video_clip, video_item } from "./test_fixtures";

const media = [video_item("m", { duration: 5 }), { ...video_item("img"), type: "image" as const, duration: undefined }];

describe("clip_fade_factor", () => {
  const clip = { sourceIn: 1, duration: 2, fadeIn: 0.5, fadeOut: 1 };
  it.each([
    ["at the clip's start", 1, 0],
    ["halfway through the fade in", 1.25, 0.5],
    ["between the fades", 1.75, 1],
    ["halfway through the fade out", 2.5, 0.5],
    ["at the end", 3, 0],
  ])("%s", (_name, u, factor) => {
    expect(clip_fade_factor(clip, u)).toBeCloseTo(factor, 9);
  });

  it("is 1 without fades", () => {
    expect(clip_fade_factor({ sourceIn: 0, duration: 2 }, 0)).toBe(1);
  });
});

describe("the source frame a video clip shows", () => {
  // What a video element shows at a time: the last frame whose time stamp is
  // not after it; stamps exact, or kept in whole milliseconds (as WebM does).
  const shown = (time: number, fps: number, millis: boolean) => {
    const stamp = (i: number) => (millis ? Math.round((i * 1000) / fps) / 1000 : i / fps);
    let i = Math.floor(time * fps) + 1;
    while (i > 0 && stamp(i) > time) i -= 1;
    return i;
  };
  const frames_on_page = (sequenceFps: number, clipFps: number, sourceIn: number, count: number, millis: boolean) => {
    const sequence = sequence_with("s", [[video_clip("c", "v", 0, 60, { sourceIn })]], { fps: sequenceFps, duration: 60 });
    const items = [video_item("v", { duration: 120, fps: clipFps })];
    return Array.from({ length: count }, (_, k) => shown(evaluate_active_visual_clips(sequence, k / sequenceFps, items, [sequence])[0]!.clipTime, clipFps, millis));
  };
  // The engine shows the nearest frame of the clip's own time.
  const engine_frames = (sequenceFps: number, clipFps: number, sourceIn: number, count: number) =>
    Array.from({ length: count }, (_, k) => Math.round((k / sequenceFps + sourceIn) * clipFps));

  it.each([
    ["a 30 fps clip with a Source In of 1 s", 30, 30, 1, false],
    ["a 24 fps clip on a 30 fps sequence", 30, 24, 0, false],
    ["a 24 fps clip on a 30 fps sequence, stamps in milliseconds", 30, 24, 0.5, true],
    ["a 60 fps clip on a 25 fps sequence, stamps in milliseconds", 25, 60, 1.37, true],
  ])("%s: the page's element shows the engine's frame every frame", (_name, sequenceFps, clipFps, sourceIn, millis) => {
    expect(frames_on_page(sequenceFps, clipFps, sourceIn, 120, millis)).toEqual(engine_frames(sequenceFps, clipFps, sourceIn, 120));
  });
});

describe("evaluate_active_visual_clips", () => {
  it("holds the last frame for one frame past the out point", () => {
    const sequence = sequence_with("s", [[video_clip("c", "m", 0, 20)]], { outPoint: 10, fps: 30 });
    // No frame rate: the clip time itself, not the frame it falls in.
    const items = [video_item("m", { duration: 30, fps: undefined })];
    const at = (t: number) => evaluate_active_visual_clips(sequence, t, items, [sequence])[0]!.clipTime;
    expect(at(10.02)).toBeCloseTo(9.967, 3);
    expect(at(10.04)).toBe(10.04);
    const noFps = { ...sequence, fps: 0 };
    expect(evaluate_active_visual_clips(noFps, 10.01, items, [noFps])[0]!.clipTime).toBeCloseTo(10 - 1 / 60, 3);
  });

  it("skips clips past their media's end, disabled layers and clips without a URL", () => {
    const sequence = sequence_with("s", [[video_clip("beyond", "m", 0, 8)], [image_clip("img", "img", 0, 8)], [video_clip("gone", "missing", 0, 8)]]);
    const at = (t: number) => evaluate_active_visual_clips(sequence, t, media, [sequence]).map((a) => a.clip.id);
    expect(at(4)).toEqual(["beyond", "img"]);
    expect(at(6)).toEqual(["img"]);
    const disabled = { ...sequence, videoLayers: sequence.videoLayers.map((l, i) => (i === 1 ? { ...l, enabled: false } : l)) };
    expect(evaluate_active_visual_clips(disabled, 4, media, [disabled]).map((a) => a.clip.id)).toEqual(["beyond"]);
  });

  it("treats the clip's end as exclusive and its fades at the boundaries", () => {
    const sequence = sequence_with("s", [[video_clip("c", "m", 2, 2, { fadeIn: 0.5 })]]);
    const at = (t: number) => evaluate_active_visual_clips(sequence, t, media, [sequence]);
    expect(at(2)).toEqual([]); // opacity 0 at the exact start
    expect(at(2.25)[0]!.opacity).toBeCloseTo(0.5);
    expect(at(3.99)).toHaveLength(1);
    expect(at(4)).toEqual([]);
  });

  it("evaluates nested sequences at the clip's source time with opacity and corner offsets", () => {
    const inner = sequence_with("inner", [[video_clip("leaf", "m", 0, 5, { opacity: 0.5 })]]);
    const halfSize = rect_to_quad({ x: 0.1, y: 0.2, width: 16 / 18, height: 0.5 });
    const outer = sequence_with("outer", [[sequence_clip("nest", inner, 1, 3, { sourceIn: 0.5, opacity: 0.8, transform: halfSize })]]);
    const [active] = evaluate_active_visual_clips(outer, 2, media, [outer, inner]);
    expect(active!.clip.id).toBe("leaf");
    expect(active!.clipTime).toBeCloseTo(1.5, 2);
    expect(active!.opacity).toBeCloseTo(0.4);
    // Corner offsets of the nesting clip, not a scale: each corner moves by its own offset.
    expect(active!.transform.topLeft.x).toBeCloseTo(0.1);
    expect(active!.transform.topLeft.y).toBeCloseTo(0.2);
    expect(active!.transform.bottomRight.x).toBeCloseTo(16 / 9 + (0.1 + 16 / 18 - 16 / 9));
    expect(active!.transform.bottomRight.y).toBeCloseTo(1 + (0.7 - 1));
  });

  it("evaluates each sequence at most once on a path through a cycle", () => {
    const a0 = sequence_with("a", [[]]);
    const b0 = sequence_with("b", [[]]);
    const a = { ...a0, videoLayers: [{ ...a0.videoLayers[0]!, clips: [sequence_clip("a->b", b0, 0, 10), create_text_clip(a0, 0)] }] };
    const b = { ...b0, videoLayers: [{ ...b0.videoLayers[0]!, clips: [sequence_clip("b->a", a, 0, 10)] }] };
    const result = evaluate_active_visual_clips(a, 1, media, [a, b]);
    expect(result.map((r) => r.clip.type)).toEqual(["text"]);
  });

  it("moves every clip of a layer by the layer's corner offsets", () => {
    const sequence = sequence_with("s", [[video_clip("c", "m", 0, 5)]]);
    const layer = sequence.videoLayers[0]!;
    const moved = {
      ...sequence,
      videoLayers: [{ ...layer, transform: rect_to_quad({ x: 0.1, y: 0, width: 16 / 9, height: 1 }) }],
    };
    const [active] = evaluate_active_visual_clips(moved, 1, media, [moved]);
    expect(active!.transform.topLeft.x).toBeCloseTo(0.1);
    expect(active!.transform.bottomRight.x).toBeCloseTo(16 / 9 + 0.1);
  });

  it("reports text and particle clips with their sequence's size", () => {
    const sequence = sequence_with("s", [[]], { width: 1280, height: 720 });
    const text = create_text_clip(sequence, 0);
    const withText = { ...sequence, videoLayers: [{ ...sequence.videoLayers[0]!, clips: [text] }] };
    expect(evaluate_active_visual_clips(withText, 1, [], [withText])[0]).toMatchObject({ sourceWidth: 1280, sourceHeight: 720, clipTime: 1 });
  });
});

describe("visible_active_clips", () => {
  it("drops clips entirely outside the rect or touching its edge", () => {
    const sequence = sequence_with("s", [[
      video_clip("in", "m", 0, 5),
      video_clip("touch", "m", 0, 5, { transform: rect_to_quad({ x: 16 / 9, y: 0, width: 1, height: 1 }) }),
      video_clip("out", "m", 0, 5, { transform: rect_to_quad({ x: 3, y: 0, width: 1, height: 1 }) }),
    ]]);
    const active = evaluate_active_visual_clips(sequence, 1, media, [sequence]);
    expect(visible_active_clips(active, sequence).map((a) => a.clip.id)).toEqual(["in"]);
  });
});

describe("upcoming_video_clips", () => {
  const nested = sequence_with("inner", [[video_clip("deep", "m", 0, 4)]]);
  const outer = sequence_with("s", [
    [video_clip("now", "m", 0, 2), video_clip("next", "m", 2, 2, { sourceIn: 1.5 }), video_clip("later", "m", 5, 2)],
    [sequence_clip("nest", nested, 3, 2, { sourceIn: 1 })],
  ]);
  it.each([
    ["clips starting within the horizon, at their in point or where a nested one is cut in", 1, [["next", 45], ["deep", 30]]],
    ["a clip shown now is not upcoming", 3.5, [["later", 0]]],
    ["a clip starting at the horizon's end", 3, [["later", 0]]],
    ["nothing within the horizon", 5.5, []],
  ])("%s", (_name, time, wanted) => {
    // Each with the source frame it starts on (30 fps).
    const found = upcoming_video_clips(outer, time, media, [outer, nested]).map((active) => [active.clip.id, Math.floor(active.clipTime * 30)]);
    expect(found).toEqual(wanted);
  });

  // A loop from 0.5 s to 4.5 s: a clip shown at its start is upcoming near its end.
  it.each([
    ["near the loop's end, the clip shown where it goes back to, at its frame there", 3.5, [["now", 15]]],
    ["a clip beyond the loop's end is not upcoming", 4.25, [["now", 15]]],
    ["far from the loop's end, nothing past it", 1, [["next", 45], ["deep", 30]]],
  ])("with a loop, %s", (_name, time, wanted) => {
    const found = upcoming_video_clips(outer, time, media, [outer, nested], undefined, { at: 4.5, to: 0.5 }).map((active) => [active.clip.id, Math.floor(active.clipTime * 30)]);
    expect(found).toEqual(wanted);
  });
});
