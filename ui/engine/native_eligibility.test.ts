import { describe, expect, it } from "vitest";
import type { FileMediaItem, Project } from "../project/model";
import { image_clip, project_with, sequence_clip, sequence_with, video_clip, video_item } from "../project/test_fixtures";
import { merge_cache_ranges, type NativeCacheRange } from "./cache_ranges";
import { create_output, create_surface } from "../project/factories";
import { check_native_bake_eligibility, native_render_block, native_render_eligible, webm_alpha_native_fallback } from "./native_eligibility";

const hap = (id: string, extra: Partial<FileMediaItem> = {}) =>
  video_item(id, { nativeOptimizedStatus: "available", nativeOptimizedPath: `/cache/${id}.mov`, nativeOptimizedKind: "hap", ...extra });

function project(items: FileMediaItem[], clips: Parameters<typeof sequence_with>[1][number], edit: (p: Project) => void = () => {}): Project {
  const p = project_with([sequence_with("s", [clips])], items);
  edit(p);
  return p;
}

describe("native render eligibility", () => {
  it.each([
    ["every video has a HAP version", project([hap("a")], [video_clip("c", "a", 0, 5)]), true, true],
    ["the switch is off", project([hap("a")], [video_clip("c", "a", 0, 5)]), false, false],
    ["a video without a HAP version", project([video_item("a")], [video_clip("c", "a", 0, 5)]), true, false],
    ["a HAP status without a path", project([hap("a", { nativeOptimizedPath: "" })], [video_clip("c", "a", 0, 5)]), true, false],
    ["a video whose item is gone", project([], [video_clip("c", "a", 0, 5)]), true, false],
    ["image clips do not matter", project([hap("a"), video_item("i", { type: "image" })], [video_clip("c", "a", 0, 5), image_clip("p", "i", 5, 5)]), true, true],
    [
      "a disabled layer does not matter",
      project([video_item("a")], [video_clip("c", "a", 0, 5)], (p) => {
        p.sequences[0]!.videoLayers[0]!.enabled = false;
      }),
      true,
      true,
    ],
    [
      "no enabled surface",
      project([hap("a")], [video_clip("c", "a", 0, 5)], (p) => {
        p.surfaces = p.surfaces.map((s) => ({ ...s, enabled: false }));
      }),
      true,
      false,
    ],
  ])("%s", (_name, p, on, expected) => {
    expect(native_render_eligible(p, on)).toBe(expected);
  });
});

describe("what keeps the output windows off the native render", () => {
  // "show" is on the output; "spare" holds a clip of "plain", a video without HAP.
  function show(place: (p: Project) => void): Project {
    const spare = sequence_with("spare", [[video_clip("x", "plain", 0, 5)]]);
    const shown = sequence_with("show", [[video_clip("c", "a", 0, 5)]]);
    const p = project_with([shown, spare], [hap("a"), video_item("plain")], false);
    p.outputs = [create_output({ outputs: [] })];
    p.surfaces = [{ ...create_surface(p, { x: 0, y: 0, width: 1.5, height: 1 }, "show"), id: "on-output" }];
    place(p);
    return p;
  }
  const spare_surface = (p: Project, x: number) => {
    p.surfaces.push({ ...create_surface(p, { x, y: 0, width: 1, height: 1 }, "spare"), id: "spare-surface" });
  };
  const blocked = { kind: "clip", reason: "no-hap", clipId: "x", sequenceId: "spare", mediaItemId: "plain", name: "plain.mp4" };

  it.each([
    ["a sequence on no surface", () => {}, null],
    ["a surface beside every output", (p: Project) => spare_surface(p, 10), null],
    ["a surface overlapping the output", (p: Project) => spare_surface(p, 1), blocked],
    ["a surface only touching the output", (p: Project) => spare_surface(p, 16 / 9), null],
    ["no enabled output: every enabled surface", (p: Project) => (spare_surface(p, 10), (p.outputs[0]!.enabled = false)), blocked],
    [
      "a sequence nested in the shown one",
      (p: Project) => p.sequences[0]!.videoLayers[0]!.clips.push(sequence_clip("n", p.sequences[1]!, 5, 5)),
      blocked,
    ],
    [
      "a nested sequence on a disabled layer",
      (p: Project) => {
        const layer = p.sequences[0]!.videoLayers[0]!;
        p.sequences[0]!.videoLayers[0] = { ...layer, enabled: false, clips: [...layer.clips, sequence_clip("n", p.sequences[1]!, 5, 5)] };
      },
      null,
    ],
    [
      "a surface without a source shows the active sequence",
      (p: Project) => {
        delete p.surfaces[0]!.sourceSequenceId;
        p.activeSequenceId = "spare";
      },
      blocked,
    ],
  ])("%s", (_name, place, expected) => {
    expect(native_render_block(show(place), true)).toEqual(expected);
  });

  it.each([
    ["its item is gone", [], "missing"],
    ["its file is missing", [video_item("v", { missing: true })], "missing"],
    ["its HAP version is converting", [video_item("v", { nativeOptimizedStatus: "pending" })], "converting"],
    ["its conversion failed", [video_item("v", { nativeOptimizedStatus: "failed" })], "no-hap"],
    ["it was never converted", [video_item("v")], "no-hap"],
  ])("names the clip when %s", (_name, items, reason) => {
    const p = project_with([sequence_with("s", [[video_clip("c", "v", 0, 5)]])], items);
    expect(native_render_block(p, true)).toMatchObject({ kind: "clip", reason, clipId: "c", mediaItemId: "v" });
  });

  it("plays a HAP version natively though the original file is missing", () => {
    const p = project_with([sequence_with("s", [[video_clip("c", "v", 0, 5)]])], [hap("v", { missing: true })]);
    expect(native_render_block(p, true)).toBeNull();
  });
});

describe("native bake eligibility", () => {
  it.each([
    ["collects each HAP path once, sorted", [hap("b"), hap("a")], [video_clip("1", "b", 0, 2), video_clip("2", "a", 2, 2), video_clip("3", "b", 4, 2)], { eligible: true, sourcePaths: ["/cache/a.mov", "/cache/b.mov"] }],
    ["an image clip stops it", [hap("a"), video_item("i", { type: "image" })], [video_clip("1", "a", 0, 2), image_clip("2", "i", 2, 2)], { eligible: false, reason: "image-clip:i" }],
    ["a missing video", [], [video_clip("1", "gone", 0, 2)], { eligible: false, reason: "missing-video:gone" }],
    ["a video without HAP", [video_item("a")], [video_clip("1", "a", 0, 2)], { eligible: false, reason: "native-optimized-path-unavailable:a" }],
    ["a HAP kind of none", [hap("a", { nativeOptimizedKind: "none" })], [video_clip("1", "a", 0, 2)], { eligible: false, reason: "native-optimized-path-unavailable:a" }],
  ])("%s", (_name, items, clips, expected) => {
    const p = project(items, clips);
    expect(check_native_bake_eligibility(p, p.sequences[0]!)).toEqual(expected);
  });

  it("looks at the surfaces' sequences but not into nested sequences", () => {
    const inner = sequence_with("inner", [[image_clip("i", "img", 0, 2)]]);
    const outer = sequence_with("outer", [[sequence_clip("n", inner, 0, 2)]]);
    const shown = sequence_with("shown", [[video_clip("v", "plain", 0, 2)]]);
    const p = project_with([outer, inner, shown], [video_item("img", { type: "image" }), video_item("plain")], false);
    expect(check_native_bake_eligibility(p, outer)).toEqual({ eligible: true, sourcePaths: [] });
    p.surfaces = [{ ...project_with([shown]).surfaces[0]!, sourceSequenceId: "shown" }];
    expect(check_native_bake_eligibility(p, outer)).toEqual({ eligible: false, reason: "native-optimized-path-unavailable:plain" });
  });
});

describe("merge_cache_ranges", () => {
  const r = (clipId: string, startMs: number, endMs: number, status: NativeCacheRange["status"] = "ready"): NativeCacheRange => ({ clipId, startMs, endMs, status });

  it.each([
    ["nothing", [], []],
    [
      "ready where every clip is ready, then the prefetch windows",
      [r("a", 0, 1000), r("b", 500, 2000), r("a", 1000, 3000, "prefetching")],
      [r("ready", 500, 1000), r("a", 1000, 3000, "prefetching")],
    ],
    ["one clip keeps its spans", [r("a", 0, 100), r("a", 200, 300)], [r("ready", 0, 100), r("ready", 200, 300)]],
    [
      "several spans per clip intersect pairwise",
      [r("a", 0, 100), r("a", 200, 300), r("b", 50, 250)],
      [r("ready", 50, 100), r("ready", 200, 250)],
    ],
    ["a clip that only prefetches leaves nothing ready", [r("a", 0, 1000), r("b", 0, 500, "prefetching")], [r("b", 0, 500, "prefetching")]],
    ["touching spans do not intersect", [r("a", 0, 100), r("b", 100, 200)], []],
  ])("%s", (_name, ranges, expected) => {
    expect(merge_cache_ranges(ranges)).toEqual(expected);
  });
});

describe("webm_alpha_native_fallback", () => {
  const webm = (extra = {}) => video_item("w", { path: "/m/w.webm", ...extra });
  const sequence = (item: ReturnType<typeof video_item>) => sequence_with("s", [[video_clip("c", item.id, 0, 10)]]);

  it.each([
    ["alpha WebM", webm({ hasAlpha: true }), true],
    ["WebM of unknown alpha", webm({ alphaMode: "unknown" }), true],
    ["preset WebM", webm({ path: "/r/Preset-Media/w.webm" }), true],
    ["WebM without alpha", webm({ hasAlpha: false, alphaMode: "none" }), false],
    ["alpha MP4", video_item("w", { hasAlpha: true }), false],
  ])("%s", (_name, item, falls) => {
    const found = webm_alpha_native_fallback([], sequence(item), 1, [item], [], false);
    expect(found?.clip.clipId ?? null).toBe(falls ? "c" : null);
    expect(webm_alpha_native_fallback([], sequence(item), 1, [item], [], true)).toBeNull();
  });
});
