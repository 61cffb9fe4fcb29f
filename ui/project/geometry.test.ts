import { describe, expect, it } from "vitest";
import {
  bilinear_quad_point,
  find_point_snap,
  find_vertex_snap,
  inverse_bilinear_quad_point,
  map_point_between_quads,
  quad_points,
  quads_bounds,
  rect_to_quad,
  sequence_base_quad,
  transform_point,
  type Quad,
} from "./geometry";

const square = rect_to_quad({ x: 0, y: 0, width: 2, height: 1 });
const trapezoid: Quad = {
  topLeft: { x: 0.4, y: 0 },
  topRight: { x: 1.6, y: 0.1 },
  bottomRight: { x: 2, y: 1 },
  bottomLeft: { x: 0, y: 0.9 },
};
const stronglyWarped: Quad = {
  topLeft: { x: 0, y: 0 },
  topRight: { x: 3, y: 0.2 },
  bottomRight: { x: 2.5, y: 2.8 },
  bottomLeft: { x: 0.2, y: 1 },
};
// Not convex: bottomRight lies inside the triangle of the other corners.
const folded: Quad = {
  topLeft: { x: 0, y: 0 },
  topRight: { x: 3, y: 0.8 },
  bottomRight: { x: 1.2, y: 1.1 },
  bottomLeft: { x: 0.1, y: 2.5 },
};

describe("bilinear map and its inverse", () => {
  const grid = [0.05, 0.1, 0.33, 0.5, 0.77, 0.9, 0.95].flatMap((u) => [0.05, 0.25, 0.5, 0.8, 0.95].map((v) => [u, v] as const));

  it.each([
    ["rectangle", square],
    ["trapezoid", trapezoid],
    ["strongly warped quad", stronglyWarped],
  ])("round-trips points of a %s within the tolerance", (_name, quad) => {
    for (const [u, v] of grid) {
      const point = bilinear_quad_point(quad, u, v);
      const uv = inverse_bilinear_quad_point(quad, point);
      expect(uv).not.toBeNull();
      const back = bilinear_quad_point(quad, uv!.u, uv!.v);
      expect(Math.hypot(back.x - point.x, back.y - point.y)).toBeLessThan(0.01);
    }
  });

  it("returns the corner's (u, v) for a point on a corner", () => {
    const uv = inverse_bilinear_quad_point(trapezoid, trapezoid.bottomRight)!;
    expect(uv.u).toBeCloseTo(1, 2);
    expect(uv.v).toBeCloseTo(1, 2);
  });

  it("accepts a point just outside an edge and clamps it, refuses one further out", () => {
    expect(inverse_bilinear_quad_point(square, { x: 2.0015, y: 0.5 })).toEqual({ u: 1, v: 0.5 });
    expect(inverse_bilinear_quad_point(square, { x: 2.1, y: 0.5 })).toBeNull();
    const outside = inverse_bilinear_quad_point(square, { x: 2.1, y: 0.5 }, true)!;
    expect(outside.u).toBeCloseTo(1.05, 6);
  });

  it.each([
    ["all corners equal", rect_to_quad({ x: 1, y: 0, width: 0, height: 0 })],
    ["collapsed onto a line", rect_to_quad({ x: 0, y: 0, width: 2, height: 0 })],
  ])("has no inverse for a degenerate quad (%s)", (_name, quad) => {
    expect(inverse_bilinear_quad_point(quad, { x: 0.3, y: 0 })).toBeNull();
    expect(map_point_between_quads({ x: 0.3, y: 0 }, quad, square)).toBeNull();
  });

  it("judges the final estimate only by the inside window on a folded quad", () => {
    // Newton lands on the second root of the fold, outside the unit square.
    const target = folded.topRight;
    const raw = inverse_bilinear_quad_point(folded, target, true)!;
    const reached = bilinear_quad_point(folded, raw.u, raw.v);
    expect(Math.hypot(reached.x - target.x, reached.y - target.y)).toBeLessThan(0.01);
    expect(raw.u).toBeGreaterThan(1.001);
    expect(inverse_bilinear_quad_point(folded, target)).toBeNull();
  });

  it("may refuse a point on an edge whose estimate stops just outside the window", () => {
    // The tolerance stops the iteration before u reaches 0 exactly.
    expect(inverse_bilinear_quad_point(trapezoid, trapezoid.topLeft, true)!.u).toBeLessThan(-0.001);
    expect(inverse_bilinear_quad_point(trapezoid, trapezoid.topLeft)).toBeNull();
  });
});

describe("bounds, base quads and transforms", () => {
  it("gives the zero rectangle for no quads", () => {
    expect(quads_bounds([])).toEqual({ x: 0, y: 0, width: 0, height: 0 });
  });

  it.each([
    [{ width: 16, height: 16384 }, 1 / 1024],
    [{ width: 0, height: 1 }, 1],
    [{ width: 1920, height: 0 }, 1920],
  ])("base quad of %o spans to the aspect %d", (size, aspect) => {
    expect(sequence_base_quad(size).bottomRight).toEqual({ x: aspect, y: 1 });
  });

  it("scales, rotates about the pivot and then translates", () => {
    const p = transform_point({ x: 2, y: 1 }, { x: 1, y: 1 }, { x: 0, y: 3 }, { x: 2, y: 1 }, Math.PI / 2);
    expect(p.x).toBeCloseTo(1);
    expect(p.y).toBeCloseTo(6);
  });
});

describe("vertex snapping", () => {
  it("takes the nearest pair, the first target vertex in corner order on ties", () => {
    const moving = [{ x: 0.5, y: 0 }];
    const first = rect_to_quad({ x: 0, y: 0, width: 1, height: 1 });
    const second = rect_to_quad({ x: 0.5, y: -0.5, width: 1, height: 1 });
    const snap = find_point_snap(moving, [...quad_points(first), ...quad_points(second)], { x: 0, y: 0 }, 0.6)!;
    expect(snap.targetVertex).toEqual({ x: 0, y: 0 });
    const third = rect_to_quad({ x: 0.55, y: 0, width: 1, height: 1 });
    const nearer = find_vertex_snap([first], [third], { x: 0.02, y: 0 }, 0.6)!;
    expect(nearer.movingVertex).toEqual({ x: 1.02, y: 0 });
    expect(nearer.targetVertex).toEqual({ x: 0.55, y: 0 });
    expect(nearer.correction.x).toBeCloseTo(-0.47);
  });

  it("accepts a distance equal to the threshold and nothing without a positive threshold", () => {
    const moving = [rect_to_quad({ x: 0, y: 0, width: 1, height: 1 })];
    const targets = [rect_to_quad({ x: 1.5, y: 0, width: 1, height: 1 })];
    expect(find_vertex_snap(moving, targets, { x: 0, y: 0 }, 0.5)?.distance).toBe(0.5);
    expect(find_vertex_snap(moving, targets, { x: 0, y: 0 }, 0)).toBeNull();
    expect(find_vertex_snap([], targets, { x: 0, y: 0 }, 1)).toBeNull();
  });
});
