// Automatic edge blends: feathered edges derived from how outputs overlap on
// the canvas, or how surfaces overlap in their shared source. Pure.
import { quad_bounds, quad_points, type Point, type Quad, type Rect } from "../project/geometry";
import { output_enabled, type BlendEdge, type EdgeBlend, type Output, type Project, type Surface } from "../project/model";

export type BlendSide = "left" | "right" | "top" | "bottom";
export const BLEND_SIDES: readonly BlendSide[] = ["left", "right", "top", "bottom"];

export interface AutoBlend {
  id: string;
  blend: EdgeBlend;
}

// What a side has over the sides its item shares.
interface SideEdge {
  length: number;
  position: number;
}

const EPSILON = 1e-6;
// An output that only touches its neighbour gets this share of its own size.
const TOUCH_SHARE = 0.08;

const round4 = (value: number) => Math.round(Math.max(0, value) * 10000) / 10000;

function centre(rect: Rect): Point {
  return { x: rect.x + rect.width / 2, y: rect.y + rect.height / 2 };
}

function centroid(quad: Quad): Point {
  const points = quad_points(quad);
  return { x: points.reduce((sum, p) => sum + p.x, 0) / points.length, y: points.reduce((sum, p) => sum + p.y, 0) / points.length };
}

/** Wider than tall apart: left or right; else top or bottom (the same centre counts as below). */
export function side_towards(from: Point, to: Point): BlendSide {
  const dx = to.x - from.x;
  const dy = to.y - from.y;
  if (Math.abs(dx) > Math.abs(dy)) return dx < 0 ? "left" : "right";
  return dy < 0 ? "top" : "bottom";
}

/** The overlap of two rectangles; null unless it is positive both ways. */
function overlap(a: Rect, b: Rect): Rect | null {
  const x = Math.max(a.x, b.x);
  const y = Math.max(a.y, b.y);
  const width = Math.min(a.x + a.width, b.x + b.width) - x;
  const height = Math.min(a.y + a.height, b.y + b.height) - y;
  return width > 0 && height > 0 ? { x, y, width, height } : null;
}

const horizontal = (side: BlendSide) => side === "left" || side === "right";

// The facing edge of output A towards B on a side: the overlap's depth, or a
// share of A's size where the two only touch. Outputs that neither overlap
// nor touch are not neighbours.
function output_side_edge(a: Rect, b: Rect, side: BlendSide): SideEdge | null {
  const across = horizontal(side) ? [a.y, a.y + a.height, b.y, b.y + b.height] : [a.x, a.x + a.width, b.x, b.x + b.width];
  const [aStart, aEnd, bStart, bEnd] = across as [number, number, number, number];
  if (!(aStart <= bEnd + EPSILON && aEnd + EPSILON >= bStart)) return null;
  const along = horizontal(side) ? [a.x, a.x + a.width, b.x, b.x + b.width] : [a.y, a.y + a.height, b.y, b.y + b.height];
  const [aMin, aMax, bMin, bMax] = along as [number, number, number, number];
  if (aMin > bMax + EPSILON || bMin > aMax + EPSILON) return null;
  const o = overlap(a, b);
  let length: number;
  let position = 0;
  if (o) {
    length = horizontal(side) ? o.width : o.height;
    if (side === "left") position = o.x - a.x;
    else if (side === "right") position = a.x + a.width - (o.x + o.width);
    else if (side === "top") position = o.y - a.y;
    else position = a.y + a.height - (o.y + o.height);
  } else {
    length = TOUCH_SHARE * (horizontal(side) ? a.width : a.height);
  }
  const edge = { length: round4(length), position: round4(position) };
  return edge.length > 0 ? edge : null;
}

// A surface's facing edge towards B, in A's output units: the share of A's
// source area that B's source area covers.
function surface_side_edge(source: Rect, shape: Rect, o: Rect, side: BlendSide): SideEdge {
  const w = Math.max(source.width, EPSILON);
  const h = Math.max(source.height, EPSILON);
  const toWidth = (value: number) => (value / w) * shape.width;
  const toHeight = (value: number) => (value / h) * shape.height;
  if (side === "left") return { length: round4(toWidth(o.width)), position: round4(toWidth(o.x - source.x)) };
  if (side === "right") return { length: round4(toWidth(o.width)), position: round4(toWidth(source.x + source.width - (o.x + o.width))) };
  if (side === "top") return { length: round4(toHeight(o.height)), position: round4(toHeight(o.y - source.y)) };
  return { length: round4(toHeight(o.height)), position: round4(toHeight(source.y + source.height - (o.y + o.height))) };
}

// Each side keeps the longest of its neighbours' edges and the position of the last.
function merge_side(sides: Map<BlendSide, SideEdge>, side: BlendSide, edge: SideEdge): void {
  const before = sides.get(side);
  sides.set(side, { length: Math.max(before?.length ?? 0, edge.length), position: edge.position });
}

function blend_with_sides(blend: EdgeBlend, sides: Map<BlendSide, SideEdge>): EdgeBlend {
  const next: EdgeBlend = { ...blend, enabled: true };
  for (const [side, edge] of sides) {
    const shaped: BlendEdge = { ...blend[side], enabled: true, topLength: edge.length, bottomLength: edge.length, position: edge.position };
    next[side] = shaped;
  }
  return next;
}

export function blends_equal(a: EdgeBlend, b: EdgeBlend): boolean {
  if (a.enabled !== b.enabled || a.gamma !== b.gamma) return false;
  return BLEND_SIDES.every((side) => {
    const x = a[side];
    const y = b[side];
    return x.enabled === y.enabled && x.gamma === y.gamma && x.position === y.position && x.topLength === y.topLength && x.bottomLength === y.bottomLength;
  });
}

/** The outputs whose blend changes, from how the enabled ones overlap on the canvas. */
export function auto_blend_outputs(outputs: readonly Output[]): AutoBlend[] {
  const shown = outputs.filter(output_enabled);
  if (shown.length < 2) return [];
  const rects = new Map(shown.map((output) => [output.id, quad_bounds(output.transform)]));
  const result: AutoBlend[] = [];
  for (const a of shown) {
    const rectA = rects.get(a.id)!;
    const sides = new Map<BlendSide, SideEdge>();
    for (const b of shown) {
      if (b === a) continue;
      const rectB = rects.get(b.id)!;
      const side = side_towards(centre(rectA), centre(rectB));
      const edge = output_side_edge(rectA, rectB, side);
      if (edge) merge_side(sides, side, edge);
    }
    if (sides.size === 0) continue;
    const blend = blend_with_sides(a.blend, sides);
    if (!blends_equal(blend, a.blend)) result.push({ id: a.id, blend });
  }
  return result;
}

/** The source a surface shows: its own sequence, else the active one, else none (""). */
export function surface_source_id(project: Pick<Project, "activeSequenceId">, surface: Surface): string {
  return surface.sourceSequenceId ?? project.activeSequenceId ?? "";
}

/** Whether the surfaces that exist among the ids all show one source. */
export function surfaces_share_source(project: Pick<Project, "surfaces" | "activeSequenceId">, surfaceIds: readonly string[]): boolean {
  const sources = new Set(project.surfaces.filter((surface) => surfaceIds.includes(surface.id)).map((surface) => surface_source_id(project, surface)));
  return sources.size <= 1;
}

/**
 * Every surface with an edge towards another, from how their source areas
 * overlap, whether or not its blend already has it; nothing across different
 * sources.
 */
export function auto_blend_surfaces(project: Pick<Project, "surfaces" | "activeSequenceId">, surfaceIds: readonly string[]): AutoBlend[] {
  const surfaces = project.surfaces.filter((surface) => surfaceIds.includes(surface.id));
  if (surfaces.length < 2 || !surfaces_share_source(project, surfaceIds)) return [];
  const result: AutoBlend[] = [];
  for (const a of surfaces) {
    const shape = quad_bounds(a.outputTransform);
    const source = quad_bounds(a.sourceUv);
    const from = centroid(a.outputTransform);
    const sides = new Map<BlendSide, SideEdge>();
    for (const b of surfaces) {
      if (b === a) continue;
      const o = overlap(source, quad_bounds(b.sourceUv));
      if (!o) continue;
      const side = side_towards(from, centroid(b.outputTransform));
      merge_side(sides, side, surface_side_edge(source, shape, o, side));
    }
    if (sides.size > 0) result.push({ id: a.id, blend: blend_with_sides(a.blend, sides) });
  }
  return result;
}
