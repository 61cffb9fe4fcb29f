// Shared 2-D vocabulary: quads, rects, view transforms, the bilinear map of a
// quad and its Newton inverse, rigid transforms and vertex snapping.
// Pure: every function allocates its result.

export interface Point {
  x: number;
  y: number;
}

export interface Quad {
  topLeft: Point;
  topRight: Point;
  bottomRight: Point;
  bottomLeft: Point;
}

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface ViewTransform {
  x: number;
  y: number;
  scale: number;
}

export type QuadCorner = keyof Quad;

/** The one corner order used wherever corners are iterated. */
export const QUAD_CORNERS: readonly QuadCorner[] = ["topLeft", "topRight", "bottomRight", "bottomLeft"];

export interface SizedSequence {
  width: number;
  height: number;
}

export function sequence_aspect(sequence: SizedSequence): number {
  return Math.max(1, sequence.width) / Math.max(1, sequence.height);
}

export function sequence_base_quad(sequence: SizedSequence): Quad {
  const aspect = sequence_aspect(sequence);
  return {
    topLeft: { x: 0, y: 0 },
    topRight: { x: aspect, y: 0 },
    bottomRight: { x: aspect, y: 1 },
    bottomLeft: { x: 0, y: 1 },
  };
}

export function rect_to_quad(rect: Rect): Quad {
  return {
    topLeft: { x: rect.x, y: rect.y },
    topRight: { x: rect.x + rect.width, y: rect.y },
    bottomRight: { x: rect.x + rect.width, y: rect.y + rect.height },
    bottomLeft: { x: rect.x, y: rect.y + rect.height },
  };
}

export function quad_points(quad: Quad): Point[] {
  return QUAD_CORNERS.map((corner) => quad[corner]);
}

export function map_quad(quad: Quad, fn: (point: Point, corner: QuadCorner) => Point): Quad {
  return {
    topLeft: fn(quad.topLeft, "topLeft"),
    topRight: fn(quad.topRight, "topRight"),
    bottomRight: fn(quad.bottomRight, "bottomRight"),
    bottomLeft: fn(quad.bottomLeft, "bottomLeft"),
  };
}

export function quad_bounds(quad: Quad): Rect {
  return quads_bounds([quad]);
}

/** Whether two rectangles share an area; touching is not overlapping. */
export function rects_overlap(a: Rect, b: Rect): boolean {
  return a.x < b.x + b.width && a.x + a.width > b.x && a.y < b.y + b.height && a.y + a.height > b.y;
}

export function quads_bounds(quads: readonly Quad[]): Rect {
  if (quads.length === 0) return { x: 0, y: 0, width: 0, height: 0 };
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (const quad of quads) {
    for (const corner of QUAD_CORNERS) {
      const p = quad[corner];
      minX = Math.min(minX, p.x);
      minY = Math.min(minY, p.y);
      maxX = Math.max(maxX, p.x);
      maxY = Math.max(maxY, p.y);
    }
  }
  return { x: minX, y: minY, width: Math.max(0, maxX - minX), height: Math.max(0, maxY - minY) };
}

export function apply_view(point: Point, view: ViewTransform): Point {
  return { x: point.x * view.scale + view.x, y: point.y * view.scale + view.y };
}

export function unapply_view(point: Point, view: ViewTransform): Point {
  return { x: (point.x - view.x) / view.scale, y: (point.y - view.y) / view.scale };
}

export function apply_view_rect(rect: Rect, view: ViewTransform): Rect {
  const origin = apply_view(rect, view);
  return { x: origin.x, y: origin.y, width: rect.width * view.scale, height: rect.height * view.scale };
}

export function lerp_point(a: Point, b: Point, t: number): Point {
  return { x: a.x + (b.x - a.x) * t, y: a.y + (b.y - a.y) * t };
}

export function bilinear_quad_point(quad: Quad, u: number, v: number): Point {
  return lerp_point(lerp_point(quad.topLeft, quad.topRight, u), lerp_point(quad.bottomLeft, quad.bottomRight, u), v);
}

export interface UV {
  u: number;
  v: number;
}

const NEWTON_STEPS = 8;
const NEWTON_TOLERANCE = 0.01;
const INSIDE_MARGIN = 0.001;

/**
 * Newton's method on the bilinear map. The estimate after the last step is
 * used even when the tolerance was not reached; only the inside window
 * decides whether it is accepted.
 */
export function inverse_bilinear_quad_point(quad: Quad, point: Point, allowOutside = false): UV | null {
  let u = 0.5;
  let v = 0.5;
  for (let step = 0; step < NEWTON_STEPS; step += 1) {
    const p = bilinear_quad_point(quad, u, v);
    const rx = p.x - point.x;
    const ry = p.y - point.y;
    if (Math.hypot(rx, ry) < NEWTON_TOLERANCE) break;
    const dux = (1 - v) * (quad.topRight.x - quad.topLeft.x) + v * (quad.bottomRight.x - quad.bottomLeft.x);
    const duy = (1 - v) * (quad.topRight.y - quad.topLeft.y) + v * (quad.bottomRight.y - quad.bottomLeft.y);
    const dvx = (1 - u) * (quad.bottomLeft.x - quad.topLeft.x) + u * (quad.bottomRight.x - quad.topRight.x);
    const dvy = (1 - u) * (quad.bottomLeft.y - quad.topLeft.y) + u * (quad.bottomRight.y - quad.topRight.y);
    const det = dux * dvy - duy * dvx;
    if (Math.abs(det) < 1e-6) return null;
    u -= (rx * dvy - ry * dvx) / det;
    v -= (dux * ry - duy * rx) / det;
  }
  if (allowOutside) return { u, v };
  if (u < -INSIDE_MARGIN || u > 1 + INSIDE_MARGIN || v < -INSIDE_MARGIN || v > 1 + INSIDE_MARGIN) return null;
  return { u: clamp01(u), v: clamp01(v) };
}

function clamp01(value: number): number {
  return Math.min(1, Math.max(0, value));
}

export function map_point_between_quads(point: Point, fromQuad: Quad, toQuad: Quad): Point | null {
  const uv = inverse_bilinear_quad_point(fromQuad, point, false);
  return uv ? bilinear_quad_point(toQuad, uv.u, uv.v) : null;
}

/** Extrapolates points outside `fromQuad` into the plane of `toQuad`. */
export function map_point_between_quads_outside(point: Point, fromQuad: Quad, toQuad: Quad): Point | null {
  const uv = inverse_bilinear_quad_point(fromQuad, point, true);
  return uv ? bilinear_quad_point(toQuad, uv.u, uv.v) : null;
}

export function transform_point(point: Point, pivot: Point, translation: Point, scale: Point, angle: number): Point {
  const dx = (point.x - pivot.x) * scale.x;
  const dy = (point.y - pivot.y) * scale.y;
  const cos = Math.cos(angle);
  const sin = Math.sin(angle);
  return {
    x: pivot.x + dx * cos - dy * sin + translation.x,
    y: pivot.y + dx * sin + dy * cos + translation.y,
  };
}

export function transform_quad(quad: Quad, pivot: Point, translation: Point, scale: Point, angle: number): Quad {
  return map_quad(quad, (p) => transform_point(p, pivot, translation, scale, angle));
}

export interface VertexSnap {
  correction: Point;
  distance: number;
  movingVertex: Point;
  targetVertex: Point;
}

export function find_point_snap(
  movingPoints: readonly Point[],
  targetPoints: readonly Point[],
  offset: Point,
  threshold: number,
): VertexSnap | null {
  if (!(threshold > 0) || movingPoints.length === 0 || targetPoints.length === 0) return null;
  let snap: VertexSnap | null = null;
  for (const m of movingPoints) {
    const moved = { x: m.x + offset.x, y: m.y + offset.y };
    for (const t of targetPoints) {
      const distance = Math.hypot(t.x - moved.x, t.y - moved.y);
      if (distance > threshold) continue;
      if (snap && distance >= snap.distance) continue;
      snap = {
        correction: { x: t.x - moved.x, y: t.y - moved.y },
        distance,
        movingVertex: moved,
        targetVertex: { x: t.x, y: t.y },
      };
    }
  }
  return snap;
}

export function find_vertex_snap(
  movingQuads: readonly Quad[],
  targetQuads: readonly Quad[],
  offset: Point,
  threshold: number,
): VertexSnap | null {
  return find_point_snap(movingQuads.flatMap(quad_points), targetQuads.flatMap(quad_points), offset, threshold);
}
