import { describe, expect, it } from "vitest";
import { create_output, create_surface } from "../project/factories";
import { rect_to_quad, type Quad } from "../project/geometry";
import { move_quad_corners, quad_centroid, quad_size } from "./quad_edit";
import {
  corner_drag_mode,
  corner_rotate_scale,
  free_corner_offset,
  group_resize,
  output_corner_quad,
  resize_along_axes,
  resize_handle_scale,
  rotate_scale_about_centroid,
  snap_target_points,
  snap_threshold,
  snapped_offset,
} from "./stage_edits";

const wide = { minX: -100, maxX: 100, minY: -100, maxY: 100 };
const surface = (id: string, x: number, y: number, enabled = true) => ({
  ...create_surface({ surfaces: [] }, { x, y, width: 1, height: 1 }),
  id,
  enabled,
});
const output = { ...create_output({ outputs: [] }), transform: rect_to_quad({ x: 0, y: 0, width: 16 / 9, height: 1 }) };

describe("snap targets", () => {
  it("are every output's corners and those of the enabled surfaces that do not move", () => {
    const points = snap_target_points([surface("a", 5, 5), surface("b", 7, 7), surface("off", 9, 9, false)], [output], new Set(["a"]));
    expect(points).toHaveLength(8);
    expect(points).toContainEqual({ x: 7, y: 7 });
    expect(points).not.toContainEqual({ x: 5, y: 5 });
    expect(points).not.toContainEqual({ x: 9, y: 9 });
  });
});

describe("free corner drag with snapping", () => {
  const quad = rect_to_quad({ x: 0.3, y: 0.3, width: 0.5, height: 0.4 });
  const drag = { quad, corner: "topLeft" as const, moving: ["topLeft" as const] };
  const targets = [{ x: 0, y: 0 }];

  // The same 9 screen pixels from the output's corner lands on it at every zoom; 11 pixels does not.
  it.each([50, 400, 3000])("lands exactly on a corner 9 px away at scale %d, not at 11 px", (scale) => {
    const snap = { targets, threshold: snap_threshold(scale) };
    const near = free_corner_offset(drag, { x: 9 / scale, y: 0 }, wide, snap);
    expect(quad.topLeft.x + near.x).toBeCloseTo(0, 9);
    expect(quad.topLeft.y + near.y).toBeCloseTo(0, 9);
    const far = free_corner_offset(drag, { x: 11 / scale, y: 0 }, wide, snap);
    expect(quad.topLeft.x + far.x).toBeCloseTo(Number((11 / scale).toFixed(6)), 9);
  });

  it("without snapping follows the pointer, clamped to the bounds", () => {
    const offset = free_corner_offset(drag, { x: 500, y: -0.1 }, wide, null);
    expect(move_quad_corners(quad, drag.moving, offset, wide)).toEqual({ ...quad, topLeft: { x: 100, y: -0.1 } });
  });

  it("snaps whichever moving corner is nearest its target; the earliest pair wins ties", () => {
    const moving = [{ x: 0, y: 0 }, { x: 1, y: 0 }];
    expect(snapped_offset(moving, { x: 0.02, y: 0 }, { targets: [{ x: 1.03, y: 0 }, { x: 0.01, y: 0 }], threshold: 0.05 })).toEqual({ x: 0.01, y: 0 });
    expect(snapped_offset(moving, { x: 0.02, y: 0 }, { targets: [{ x: 1.04, y: 0 }, { x: 0.04, y: 0 }], threshold: 0.05 }).x).toBeCloseTo(0.04, 12);
  });
});

describe("corner drag modes", () => {
  it.each([
    [1, false, "rotate", "rotate"],
    [1, false, "scale", "scale"],
    [2, false, "rotate", "free"],
    [1, true, "scale", "free"],
  ] as const)("%d corner(s), output %s, modifiers %s -> %s", (count, isOutput, fromModifiers, mode) => {
    expect(corner_drag_mode(count, isOutput, fromModifiers)).toBe(mode);
  });

  it("scales a small quad by the pointer's distance, not by a one-unit floor", () => {
    const small = rect_to_quad({ x: 0.4, y: 0.4, width: 0.2, height: 0.2 });
    // A press on the corner itself changes nothing.
    expect(corner_rotate_scale(small, "bottomRight", small.bottomRight).scale).toBeCloseTo(1, 9);
    const change = corner_rotate_scale(small, "bottomRight", { x: 0.7, y: 0.7 });
    const scaled = rotate_scale_about_centroid(small, "scale", change, wide);
    expect(quad_size(scaled).width).toBeCloseTo(0.4, 6);
    expect(quad_centroid(scaled).x).toBeCloseTo(0.5, 9);
    expect(quad_centroid(scaled).y).toBeCloseTo(0.5, 9);
  });

  it("rotates about the centroid by the angle the pointer turned", () => {
    const square = rect_to_quad({ x: -1, y: -1, width: 2, height: 2 });
    const change = corner_rotate_scale(square, "topRight", { x: 1, y: 1 });
    expect(change.angle).toBeCloseTo(Math.PI / 2, 9);
    const turned = rotate_scale_about_centroid(square, "rotate", change, wide);
    expect(turned.topLeft).toEqual({ x: 1, y: -1 });
  });

  it("keeps an output a rectangle whose opposite corner stays", () => {
    const rect = rect_to_quad({ x: 0, y: 0, width: 2, height: 1 });
    expect(output_corner_quad(rect, "topLeft", { x: 0.5, y: -0.5 }, wide)).toEqual(rect_to_quad({ x: 0.5, y: -0.5, width: 1.5, height: 1.5 }));
  });
});

describe("resize handles", () => {
  const turned: Quad = { topLeft: { x: 0, y: 0 }, topRight: { x: 1, y: 1 }, bottomRight: { x: 0, y: 2 }, bottomLeft: { x: -1, y: 1 } };

  it("stretches a turned quad along its own axes about its top-left corner", () => {
    const scale = resize_handle_scale(turned, turned.topLeft, turned.bottomRight, { x: 0, y: 4 })!;
    expect(scale.sx).toBeCloseTo(2, 9);
    expect(scale.sy).toBeCloseTo(2, 9);
    const grown = resize_along_axes(turned, scale, wide);
    expect(grown.topLeft).toEqual({ x: 0, y: 0 });
    expect(grown.bottomRight).toEqual({ x: 0, y: 4 });
  });

  it("leaves a quad collapsed to a line as it is", () => {
    const line = rect_to_quad({ x: 0, y: 0, width: 1, height: 0 });
    expect(resize_handle_scale(line, line.topLeft, { x: 2, y: 0 }, { x: 3, y: 0 })).toBeNull();
    expect(resize_along_axes(line, { sx: 2, sy: 2 }, wide)).toBe(line);
  });

  it("resizes a group uniformly about its centre, from the handle's distance", () => {
    const members = [rect_to_quad({ x: 0, y: 0, width: 0.2, height: 0.2 }), rect_to_quad({ x: 0.2, y: 0.2, width: 0.2, height: 0.2 })];
    const centre = { x: 0.2, y: 0.2 };
    expect(group_resize(members, centre, { x: 0.5, y: 0.5 }, { x: 0.5, y: 0.5 })).toEqual(members);
    const doubled = group_resize(members, centre, { x: 0.5, y: 0.5 }, { x: 0.8, y: 0.8 });
    expect(doubled[0]!.topLeft).toEqual({ x: -0.2, y: -0.2 });
    expect(doubled[1]!.bottomRight).toEqual({ x: 0.6, y: 0.6 });
  });
});
