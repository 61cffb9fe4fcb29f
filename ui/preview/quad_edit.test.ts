import { describe, expect, it } from "vitest";
import { fit_clip_quad } from "../project/factories";
import type { Project } from "../project/model";
import type { Selection } from "../project/selection";
import { project_with, sequence_with, video_clip, video_item } from "../project/test_fixtures";
import { rect_to_quad, type Quad } from "../project/geometry";
import {
  display_to_stored_quad,
  is_double_press,
  normalize_quad_to_bounds,
  quad_axes,
  reset_quad_rotation_or_scale,
  resize_rect_by_corner,
  resolve_edit_target,
  rotate_scale_quad,
  scale_quad_along_axes,
  surface_reset_quad,
  transform_handle_position,
  type PressMemory,
} from "./quad_edit";

function target_of(project: Project, selection: Selection, mode: "surface" | "crop" = "surface", selectedSurfaceIds: string[] = []) {
  const active = project.sequences.find((s) => s.id === project.activeSequenceId);
  return resolve_edit_target(active, project.surfaces, selection, project.mediaItems, project.sequences, mode, project.outputs, selectedSurfaceIds);
}

describe("fit_clip_quad", () => {
  const sequence = sequence_with("s", [[]]);
  it.each([
    ["4:3", 1440, 1080, { x: 0.22, y: 0 }, { x: 1.56, y: 1 }],
    ["21:9", 2520, 1080, { x: 0, y: 0.12 }, { x: 1.78, y: 0.88 }],
  ])("fits a %s item centred in a 16:9 sequence", (_name, width, height, topLeft, bottomRight) => {
    const quad = fit_clip_quad(sequence, { type: "image", width, height });
    expect(quad.topLeft).toEqual(topLeft);
    expect(quad.bottomRight).toEqual(bottomRight);
  });
});

describe("elementary edits", () => {
  it("puts a transform handle 32 screen pixels beyond its corner, however small the quad", () => {
    for (const size of [0.05, 0.5, 3]) {
      const quad = rect_to_quad({ x: 0, y: 0, width: size, height: size });
      const handle = transform_handle_position(quad, "bottomRight", 200);
      const reach = Math.hypot(handle.x - size, handle.y - size) * 200;
      expect(reach).toBeCloseTo(32, 9);
      expect(handle.x).toBeGreaterThan(size);
    }
  });

  it("flips a rectangle dragged past its opposite corner and keeps a minimum size", () => {
    const rect = { x: 0, y: 0, width: 1, height: 1 };
    expect(resize_rect_by_corner(rect, "bottomRight", { x: -0.5, y: -0.25 })).toEqual({ x: -0.5, y: -0.25, width: 0.5, height: 0.25 });
    expect(resize_rect_by_corner(rect, "bottomRight", { x: 0, y: 0 })).toEqual({ x: 0, y: 0, width: 0.01, height: 0.01 });
  });

  it("has no axes for a quad collapsed to a line, so a scale reset leaves it", () => {
    const line = rect_to_quad({ x: 0, y: 0, width: 1, height: 0 });
    expect(quad_axes(line)).toBeNull();
    expect(reset_quad_rotation_or_scale(line, rect_to_quad({ x: 0, y: 0, width: 2, height: 2 }), "scale")).toEqual(line);
  });

  it("undoes rotation and scale back to the base quad", () => {
    const base = rect_to_quad({ x: 0, y: 0, width: 2, height: 1 });
    const turned = rotate_scale_quad(base, { x: 1, y: 0.5 }, 1, 0.3);
    const back = reset_quad_rotation_or_scale(turned, base, "rotate");
    expect(back.topLeft.x).toBeCloseTo(0, 5);
    expect(back.bottomRight.y).toBeCloseTo(1, 5);
    const stretched = scale_quad_along_axes(base, { x: 1, y: 0.5 }, quad_axes(base)!, 2, 3);
    const unstretched = reset_quad_rotation_or_scale(stretched, base, "scale");
    expect(unstretched).toEqual(base);
  });

  it("fixes a surface's reset quad at first use", () => {
    const cache = new Map<string, Quad>();
    const diamond: Quad = { topLeft: { x: 1, y: 0 }, topRight: { x: 2, y: 1 }, bottomRight: { x: 1, y: 2 }, bottomLeft: { x: 0, y: 1 } };
    const surface = { id: "s", name: "S", enabled: true, sourceUv: diamond, outputTransform: diamond, blend: undefined as never };
    const first = surface_reset_quad(cache, surface);
    expect(first).toEqual(rect_to_quad({ x: 0, y: 0, width: 2, height: 2 }));
    expect(surface_reset_quad(cache, { ...surface, outputTransform: rect_to_quad({ x: 5, y: 5, width: 1, height: 1 }) })).toBe(first);
  });

  it("stores the placement quad's shape as a source area", () => {
    const quad: Quad = { topLeft: { x: 1, y: 1 }, topRight: { x: 3, y: 1 }, bottomRight: { x: 3, y: 2 }, bottomLeft: { x: 2, y: 2 } };
    expect(normalize_quad_to_bounds(quad).bottomLeft).toEqual({ x: 0.5, y: 1 });
    expect(normalize_quad_to_bounds(rect_to_quad({ x: 1, y: 1, width: 0, height: 0 })).topRight).toEqual({ x: 0, y: 0 });
  });

  it("treats a third press within 360 ms as a single press", () => {
    const memory: PressMemory = { last: null };
    expect([0, 100, 200].map((t) => is_double_press(memory, "quad", 0, t))).toEqual([false, true, false]);
    expect(is_double_press(memory, "other", 0, 250)).toBe(false);
  });
});

describe("resolve_edit_target", () => {
  const project = project_with([sequence_with("s", [[video_clip("c", "m", 0, 5)]])], [video_item("m")]);

  it("gives no target for a sequence or a media item", () => {
    expect(target_of(project, { type: "sequence", id: "s" })).toBeNull();
    expect(target_of(project, { type: "mediaItem", id: "m" })).toBeNull();
  });

  it("shows a surface's source area in sequence units in crop mode", () => {
    const target = target_of(project, { type: "projectionTarget", id: "surface-s" }, "crop")!;
    expect(target.displayTransform!.topRight.x).toBeCloseTo(16 / 9);
    expect(target.baseTransform.topRight).toEqual({ x: 1, y: 0 });
  });

  it("maps a clip seen through a surface both ways", () => {
    const placed: Project = {
      ...project,
      surfaces: [{ ...project.surfaces[0]!, outputTransform: rect_to_quad({ x: 2, y: 1, width: 16 / 18, height: 0.5 }) }],
    };
    const target = target_of(placed, { type: "visualClip", id: "c" })!;
    expect(target.displayTransform!.topLeft.x).toBeCloseTo(2, 3);
    expect(target.displayTransform!.bottomRight.y).toBeCloseTo(1.5, 3);
    // Moving the displayed quad by half a surface width moves the stored clip by one sequence width.
    const shifted: Quad = {
      topLeft: { x: 2 + 16 / 36, y: 1 },
      topRight: { x: 2 + 16 / 36 + 16 / 18, y: 1 },
      bottomRight: { x: 2 + 16 / 36 + 16 / 18, y: 1.5 },
      bottomLeft: { x: 2 + 16 / 36, y: 1.5 },
    };
    const stored = display_to_stored_quad(target, shifted);
    expect(stored.topLeft.x).toBeCloseTo(8 / 9, 2);
    expect(stored.bottomRight.x).toBeCloseTo(16 / 9 + 8 / 9, 2);
  });

  it("offsets a layer's displayed quad by its sequence's transform", () => {
    const sequence = project.sequences[0]!;
    const moved: Project = {
      ...project,
      sequences: [{ ...sequence, transform: rect_to_quad({ x: 0.5, y: 0, width: 16 / 9, height: 1 }) }],
    };
    const target = target_of(moved, { type: "videoLayer", id: "s-layer0" })!;
    expect(target.displayTransform!.topLeft.x).toBeCloseTo(0.5);
    const stored = display_to_stored_quad(target, rect_to_quad({ x: 0.6, y: 0, width: 16 / 9, height: 1 }));
    expect(stored.topLeft.x).toBeCloseTo(0.1, 6);
  });
});
