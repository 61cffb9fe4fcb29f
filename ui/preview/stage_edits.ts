// What one pointer position of a stage drag makes of the quads taken at the
// press: corner drags (free, rotate, scale, output rectangles), moves, the
// rotate and resize handles, groups, and snapping to other corners.
// Pure: canvas units, every produced coordinate rounded.
import type { Output, Surface } from "../project/model";
import { round6 } from "../project/numbers";
import {
  find_point_snap,
  quad_bounds,
  quad_points,
  rect_to_quad,
  transform_quad,
  type Point,
  type Quad,
  type QuadCorner,
  type Rect,
} from "../project/geometry";
import {
  clamp_quad,
  quad_axes,
  quad_centroid,
  resize_rect_by_corner,
  rotate_scale_quad,
  round_quad,
  scale_quad_along_axes,
  to_axis_coordinates,
  translate_quad,
  type Bounds,
  type DragMode,
} from "./quad_edit";

/** Snapping reaches this far on screen, whatever the zoom. */
export const SNAP_SCREEN_PX = 10;

export interface SnapContext {
  targets: readonly Point[];
  threshold: number;
}

export function snap_threshold(viewScale: number): number {
  return SNAP_SCREEN_PX / viewScale;
}

/** The corners a moving surface may land on: every output's and those of the enabled surfaces not moving with it. */
export function snap_target_points(surfaces: readonly Surface[], outputs: readonly Output[], moving: ReadonlySet<string>): Point[] {
  const quads = [
    ...outputs.map((output) => output.transform),
    ...surfaces.filter((surface) => surface.enabled && !moving.has(surface.id)).map((surface) => surface.outputTransform),
  ];
  return quads.flatMap(quad_points);
}

/** The offset with the nearest snap's correction added; unchanged without a snap in reach. */
export function snapped_offset(moving: readonly Point[], offset: Point, snap: SnapContext | null): Point {
  const found = snap ? find_point_snap(moving, snap.targets, offset, snap.threshold) : null;
  return found ? { x: offset.x + found.correction.x, y: offset.y + found.correction.y } : offset;
}

export function clamp_point(point: Point, bounds: Bounds): Point {
  return {
    x: round6(Math.min(bounds.maxX, Math.max(bounds.minX, point.x))),
    y: round6(Math.min(bounds.maxY, Math.max(bounds.minY, point.y))),
  };
}

const minus = (a: Point, b: Point): Point => ({ x: a.x - b.x, y: a.y - b.y });
const angle_of = (v: Point) => Math.atan2(v.y, v.x);
const length_of = (v: Point) => Math.hypot(v.x, v.y);
// Guards a division only: canvas units are small, so a floor of 1 would shrink any quad under one unit at the press.
const NEAR_ZERO = 1e-6;

// Corner drags

export interface CornerDrag {
  /** The quad as shown at the press. */
  quad: Quad;
  corner: QuadCorner;
  moving: readonly QuadCorner[];
}

/** Several corners or an output's rectangle always drag freely; one corner rotates with ctrl, scales with Alt. */
export function corner_drag_mode(movingCount: number, isOutput: boolean, modifierMode: DragMode): DragMode {
  return movingCount > 1 || isOutput ? "free" : modifierMode;
}

/** The offset of a free corner drag: the pressed corner follows the clamped pointer, then snaps. */
export function free_corner_offset(drag: CornerDrag, pointer: Point, bounds: Bounds, snap: SnapContext | null): Point {
  const offset = minus(clamp_point(pointer, bounds), drag.quad[drag.corner]);
  return snapped_offset(drag.moving.map((corner) => drag.quad[corner]), offset, snap);
}

/** An output stays a rectangle: the pressed corner follows the clamped pointer, the opposite one stays. */
export function output_corner_quad(quad: Quad, corner: QuadCorner, pointer: Point, bounds: Bounds): Quad {
  return rect_to_quad(resize_rect_by_corner(quad_bounds(quad), corner, clamp_point(pointer, bounds)));
}

export interface RotateScale {
  scale: number;
  angle: number;
}

/** How far the pointer turned and stretched the pressed corner about the quad's centroid. */
export function corner_rotate_scale(quad: Quad, corner: QuadCorner, pointer: Point): RotateScale {
  const centre = quad_centroid(quad);
  const from = minus(quad[corner], centre);
  const to = minus(pointer, centre);
  return {
    scale: Math.max(0.01, length_of(to) / Math.max(NEAR_ZERO, length_of(from))),
    angle: angle_of(to) - angle_of(from),
  };
}

/** Turns ("rotate") or stretches ("scale") a quad about its own centroid, clamped. */
export function rotate_scale_about_centroid(quad: Quad, mode: "rotate" | "scale", change: RotateScale, bounds: Bounds): Quad {
  const turned = rotate_scale_quad(quad, quad_centroid(quad), mode === "scale" ? change.scale : 1, mode === "rotate" ? change.angle : 0);
  return clamp_quad(turned, bounds);
}

// Moves

export function translate_clamped(quad: Quad, offset: Point, bounds: Bounds): Quad {
  return clamp_quad(translate_quad(quad, offset), bounds);
}

// Rotate and resize handles

export function handle_angle(pivot: Point, handle: Point, pointer: Point): number {
  return angle_of(minus(pointer, pivot)) - angle_of(minus(handle, pivot));
}

export interface AxisScale {
  sx: number;
  sy: number;
}

/** The stretch along the quad's own axes that brings the handle to the pointer; none for a quad without axes. */
export function resize_handle_scale(quad: Quad, pivot: Point, handle: Point, pointer: Point): AxisScale | null {
  const axes = quad_axes(quad);
  if (!axes) return null;
  const p = to_axis_coordinates(minus(pointer, pivot), axes);
  const h = to_axis_coordinates(minus(handle, pivot), axes);
  return { sx: Math.max(0.01, p.x / Math.max(NEAR_ZERO, h.x)), sy: Math.max(0.01, p.y / Math.max(NEAR_ZERO, h.y)) };
}

/** Stretches a quad along its own axes about its top-left corner; a quad without axes stays. */
export function resize_along_axes(quad: Quad, scale: AxisScale, bounds: Bounds): Quad {
  const axes = quad_axes(quad);
  if (!axes) return quad;
  return clamp_quad(scale_quad_along_axes(quad, quad.topLeft, axes, scale.sx, scale.sy), bounds);
}

export function rotate_about_centroid(quad: Quad, angle: number, bounds: Bounds): Quad {
  return clamp_quad(rotate_scale_quad(quad, quad_centroid(quad), 1, angle), bounds);
}

// Groups: about the centre of the group's box, without clamping

export function rect_centre(rect: Rect): Point {
  return { x: rect.x + rect.width / 2, y: rect.y + rect.height / 2 };
}

export function group_rotate(quads: readonly Quad[], centre: Point, handle: Point, pointer: Point): Quad[] {
  const angle = handle_angle(centre, handle, pointer);
  return quads.map((quad) => round_quad(transform_quad(quad, centre, { x: 0, y: 0 }, { x: 1, y: 1 }, angle)));
}

export function group_resize(quads: readonly Quad[], centre: Point, handle: Point, pointer: Point): Quad[] {
  const s = Math.max(0.01, length_of(minus(pointer, centre)) / Math.max(NEAR_ZERO, length_of(minus(handle, centre))));
  return quads.map((quad) => round_quad(transform_quad(quad, centre, { x: 0, y: 0 }, { x: s, y: s }, 0)));
}

export function group_move(quads: readonly Quad[], offset: Point): Quad[] {
  return quads.map((quad) => translate_quad(quad, offset));
}
