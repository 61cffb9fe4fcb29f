import { describe, expect, it } from "vitest";
import { create_output, create_surface } from "../project/factories";
import { sequence_with } from "../project/test_fixtures";
import { apply_view, rect_to_quad, unapply_view } from "../project/geometry";
import { edit_clamp_bounds, edit_content_bounds, fit_view_to_bounds, max_view_scale, zoom_view_at_point, type StageContent } from "./stage_view";

const sequence = sequence_with("s", [[]]); // 1920 x 1080
const surface = { ...create_surface({ surfaces: [] }, { x: 2, y: 0.5, width: 1, height: 1 }), sourceUv: rect_to_quad({ x: 0.5, y: 0, width: 0.5, height: 1 }) };
const output = { ...create_output({ outputs: [] }), transform: rect_to_quad({ x: -1, y: -1, width: 1, height: 1 }) };
const content = (extra: Partial<StageContent>): StageContent => ({ sequence, sequences: [sequence], surfaces: [], outputs: [], projecting: false, mode: "surface", ...extra });

describe("edit bounds", () => {
  it.each([
    ["the sequence alone", content({}), { x: 0, y: 0, width: 16 / 9, height: 1 }],
    ["with a placed surface and an output", content({ surfaces: [surface], outputs: [output] }), { x: -1, y: -1, width: 4, height: 2.5 }],
    ["projecting: placements and outputs only", content({ surfaces: [surface], outputs: [output], projecting: true }), { x: -1, y: -1, width: 4, height: 2.5 }],
    ["crop: the source area in sequence units, no placements", content({ surfaces: [surface], outputs: [output], mode: "crop" }), { x: 0, y: 0, width: 16 / 9, height: 1 }],
    ["a disabled output does not count", content({ outputs: [{ ...output, enabled: false }] }), { x: 0, y: 0, width: 16 / 9, height: 1 }],
    ["nothing, plain view: pixels", content({ sequence: null }), { x: 0, y: 0, width: 1920, height: 1080 }],
    ["nothing, projecting: a 16:9 unit", content({ sequence: null, projecting: true }), { x: 0, y: 0, width: 16 / 9, height: 1 }],
  ])("%s", (_name, input, expected) => {
    const bounds = edit_content_bounds(input);
    expect(bounds.x).toBeCloseTo(expected.x, 9);
    expect(bounds.y).toBeCloseTo(expected.y, 9);
    expect(bounds.width).toBeCloseTo(expected.width, 9);
    expect(bounds.height).toBeCloseTo(expected.height, 9);
  });

  it("widens the clamp by four spans, with a floor of one unit (or 16/9 for pixel content) per span", () => {
    expect(edit_clamp_bounds({ x: 0, y: 0, width: 0.5, height: 0.25 }, { projecting: true, mode: "surface" })).toEqual({ minX: -4, maxX: 4.5, minY: -4, maxY: 4.25 });
    const plain = edit_clamp_bounds({ x: 0, y: 0, width: 0.5, height: 2 }, { projecting: false, mode: "surface" });
    expect(plain.minX).toBeCloseTo((-4 * 16) / 9, 9);
    expect(plain.maxY).toBe(10);
  });

  it("lets canvas-unit content zoom far in and pixel content only to 2", () => {
    expect(max_view_scale({ x: 0, y: 0, width: 32, height: 0.5 })).toBe(4096);
    expect(max_view_scale({ x: 0, y: 0, width: 1920, height: 1080 })).toBe(2);
  });
});

describe("fit_view_to_bounds", () => {
  it.each([
    ["a 16:9 unit in 1096 x 596", 1096, 596, { x: 0, y: 0, width: 16 / 9, height: 1 }, 4096, 500],
    ["a large rectangle capped by the maximum", 800, 600, { x: 0, y: 0, width: 0.01, height: 0.01 }, 2, 2],
    ["a tiny element floored at 0.08", 50, 50, { x: 0, y: 0, width: 1920, height: 1080 }, 2, 0.08],
  ])("%s", (_name, width, height, bounds, maxScale, scale) => {
    const view = fit_view_to_bounds(width, height, bounds, maxScale)!;
    expect(view.scale).toBeCloseTo(scale, 9);
    // The centre of the bounds lands on the element's centre.
    const centre = apply_view({ x: bounds.x + bounds.width / 2, y: bounds.y + bounds.height / 2 }, view);
    expect(centre.x).toBeCloseTo(width / 2, 9);
    expect(centre.y).toBeCloseTo(height / 2, 9);
  });

  it("does not fit an element of no size", () => {
    expect(fit_view_to_bounds(0, 400, { x: 0, y: 0, width: 1, height: 1 }, 2)).toBeNull();
  });
});

describe("wheel zoom", () => {
  const view = { x: 100, y: 50, scale: 200 };
  const pointer = { x: 321, y: 123 };

  it("keeps the canvas point under the pointer while zooming either way", () => {
    for (const deltaY of [-120, 120]) {
      const before = unapply_view(pointer, view);
      const next = zoom_view_at_point(view, pointer, deltaY, 200);
      expect(next.scale).toBeCloseTo(deltaY > 0 ? 180 : 220, 9);
      const after = unapply_view(pointer, next);
      expect(after.x).toBeCloseTo(before.x, 9);
      expect(after.y).toBeCloseTo(before.y, 9);
    }
  });

  it("never goes beyond ten times the fitted scale nor below 0.08", () => {
    let zoomed = view;
    for (let i = 0; i < 100; i += 1) zoomed = zoom_view_at_point(zoomed, pointer, -1, 200);
    expect(zoomed.scale).toBe(2000);
    for (let i = 0; i < 300; i += 1) zoomed = zoom_view_at_point(zoomed, pointer, 1, 200);
    expect(zoomed.scale).toBe(0.08);
  });

  it("ignores a wheel turned only sideways", () => {
    expect(zoom_view_at_point(view, pointer, 0, 200)).toBe(view);
  });
});
