// Where an edge blend can change a pixel at all. Beyond every edge's moved
// line plus its longest feather the blend factor is exactly 1, so the
// renderer draws those parts without the blend maths (surfaces) or not at
// all (the output overlay, which is transparent there). Pure.
import type { EdgeBlend } from "../project/model";
import { rect_to_quad, type Point, type Quad, type Rect } from "../project/geometry";
import { edge_values, MESH_CELLS, SURFACE_VERTEX_FLOATS } from "./preview_meshes";
import { ALL_BLEND_EDGES, BLEND_EDGE_BITS } from "./preview_shaders";

/**
 * An edge as the shaders see it: d = dot(p - start, inward) against the
 * feather topLength + (bottomLength - topLength) * along, along =
 * dot(p - start, tangent) / length; the factor is 1 where d exceeds the
 * feather, so everywhere where d > reach, the longer of the two.
 */
export interface FeatherLine {
  /** The edge's bit (`BLEND_EDGE_BITS`). */
  edge: number;
  start: Point;
  inward: Point;
  tangent: Point;
  length: number;
  topLength: number;
  bottomLength: number;
  reach: number;
}

type EdgeName = keyof typeof BLEND_EDGE_BITS;
const EDGES: readonly [EdgeName, keyof Quad, keyof Quad][] = [
  ["left", "topLeft", "bottomLeft"],
  ["right", "topRight", "bottomRight"],
  ["top", "topLeft", "topRight"],
  ["bottom", "bottomLeft", "bottomRight"],
];

/**
 * The lines of the edges that can lower the factor (edge values: topLength,
 * bottomLength, position, gamma with -1 when off), as the shaders build them;
 * null when one of them cannot be bounded (a value that is not a number, or
 * an inward side too close to call).
 */
export function feather_lines(quad: Quad, edges: Readonly<Record<EdgeName, readonly number[]>>): FeatherLine[] | null {
  const corners = [quad.topLeft, quad.topRight, quad.bottomRight, quad.bottomLeft];
  const centre = { x: corners.reduce((s, p) => s + p.x, 0) / 4, y: corners.reduce((s, p) => s + p.y, 0) / 4 };
  const lines: FeatherLine[] = [];
  for (const [name, from, to] of EDGES) {
    const [topLength, bottomLength, position, gamma] = edges[name] as [number, number, number, number];
    if (gamma < 0) continue;
    if (![topLength, bottomLength, position, gamma].every(Number.isFinite)) return null;
    const a = quad[from];
    const b = quad[to];
    const length = Math.hypot(b.x - a.x, b.y - a.y);
    if (!Number.isFinite(length)) return null;
    // Coincident corners: the shaders leave such an edge alone.
    if (length < 0.001) continue;
    const reach = Math.max(topLength, bottomLength);
    // A feather that is nowhere longer than 0 never lowers the factor.
    if (!(reach > 0)) continue;
    let inward = { x: -(b.y - a.y) / length, y: (b.x - a.x) / length };
    const side = (centre.x - (a.x + b.x) / 2) * inward.x + (centre.y - (a.y + b.y) / 2) * inward.y;
    if (Math.abs(side) < 1e-6) return null;
    if (side < 0) inward = { x: -inward.x, y: -inward.y };
    const tangent = { x: (b.x - a.x) / length, y: (b.y - a.y) / length };
    lines.push({ edge: BLEND_EDGE_BITS[name], start: { x: a.x + inward.x * position, y: a.y + inward.y * position }, inward, tangent, length, topLength, bottomLength, reach });
  }
  return lines;
}

// d minus the feather is affine in p, so a triangle whose corners all lie
// past the feather (by the margin) lies past it everywhere.
function beyond_feather(line: FeatherLine, x: number, y: number, margin: number): boolean {
  const dx = x - line.start.x;
  const dy = y - line.start.y;
  const along = (dx * line.tangent.x + dy * line.tangent.y) / line.length;
  const feather = line.topLength + (line.bottomLength - line.topLength) * along;
  const slope = Math.hypot(1, (line.bottomLength - line.topLength) / line.length);
  return dx * line.inward.x + dy * line.inward.y - feather > margin * slope;
}

// Turning the same way at every corner; a folded quad's cells may overlap,
// and then their drawing order must stay as it is.
function is_convex(quad: Quad): boolean {
  const p = [quad.topLeft, quad.topRight, quad.bottomRight, quad.bottomLeft];
  let sign = 0;
  for (let i = 0; i < 4; i += 1) {
    const a = p[i]!;
    const b = p[(i + 1) % 4]!;
    const c = p[(i + 2) % 4]!;
    const cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
    if (!(Math.abs(cross) > 1e-12)) return false;
    if (sign !== 0 && Math.sign(cross) !== sign) return false;
    sign = Math.sign(cross);
  }
  return true;
}

/** Triangles of a surface mesh drawn by the blend program of `edges` (0: no blend at all). */
export interface SurfaceMeshPart {
  edges: number;
  data: Float32Array;
}

/**
 * Splits one surface's mesh (`build_surface_mesh` of that target alone) by
 * the edges whose feather can reach each triangle. `margin` (canvas units)
 * keeps an edge for a triangle unless all of it lies that far beyond the
 * edge's line, so a pixel shaded just outside its triangle is still covered.
 * The triangles of a convex quad do not overlap, so the order of the parts
 * does not matter; any other quad stays one part in mesh order.
 */
export function split_surface_mesh(mesh: Float32Array, transform: Quad, blend: EdgeBlend, margin: number): SurfaceMeshPart[] {
  const lines = blend.enabled && blend.gamma >= 0 ? feather_lines(transform, blend_edges(blend)) : [];
  if (lines === null) return [{ edges: ALL_BLEND_EDGES, data: mesh }];
  const reached = lines.reduce((bits, line) => bits | line.edge, 0);
  const triangleFloats = 3 * SURFACE_VERTEX_FLOATS;
  const triangles = mesh.length / triangleFloats;
  if (reached === 0 || !is_convex(transform) || triangles !== MESH_CELLS * MESH_CELLS * 2) return [{ edges: reached, data: mesh }];
  const scale = Math.max(1, ...[transform.topLeft, transform.topRight, transform.bottomRight, transform.bottomLeft].flatMap((p) => [Math.abs(p.x), Math.abs(p.y)]));
  const slack = margin + 1e-5 * scale;
  const byEdges = new Map<number, number[]>();
  for (let triangle = 0; triangle < triangles; triangle += 1) {
    let edges = 0;
    for (const line of lines) {
      for (let vertex = 0; vertex < 3; vertex += 1) {
        const k = (triangle * 3 + vertex) * SURFACE_VERTEX_FLOATS;
        if (!beyond_feather(line, mesh[k + 4]!, mesh[k + 5]!, slack)) {
          edges |= line.edge;
          break;
        }
      }
    }
    let list = byEdges.get(edges);
    if (!list) byEdges.set(edges, (list = []));
    list.push(triangle);
  }
  return [...byEdges].map(([edges, list]) => {
    const data = new Float32Array(list.length * triangleFloats);
    list.forEach((triangle, n) => data.set(mesh.subarray(triangle * triangleFloats, (triangle + 1) * triangleFloats), n * triangleFloats));
    return { edges, data };
  });
}

function blend_edges(blend: EdgeBlend): Record<EdgeName, readonly number[]> {
  return { left: edge_values(blend.left), right: edge_values(blend.right), top: edge_values(blend.top), bottom: edge_values(blend.bottom) };
}

/** How deep from each side of its rectangle the output overlay can darken anything (canvas units). */
export interface BlendDepths {
  left: number;
  right: number;
  top: number;
  bottom: number;
}

/**
 * The depths of the output blend's reach, each `margin` past the feather;
 * null when the overlay is transparent everywhere, "all" when the whole
 * rectangle must be drawn.
 */
export function output_blend_depths(rect: Rect, blend: EdgeBlend, margin: number): BlendDepths | "all" | null {
  if (Number.isNaN(blend.gamma)) return null;
  const edge = (name: EdgeName) => {
    const e = blend[name];
    return [e.topLength, e.bottomLength, e.position, e.enabled && !Number.isNaN(e.gamma) ? e.gamma : -1];
  };
  const lines = feather_lines(rect_to_quad(rect), { left: edge("left"), right: edge("right"), top: edge("top"), bottom: edge("bottom") });
  if (lines === null) return "all";
  if (lines.length === 0) return null;
  // The rectangle's lines are axis-aligned: each one's depth from its own side.
  const depths = { left: 0, right: 0, top: 0, bottom: 0 };
  for (const line of lines) {
    const reach = line.reach + margin;
    if (line.inward.x > 0.5) depths.left = Math.max(depths.left, line.start.x + reach - rect.x);
    else if (line.inward.x < -0.5) depths.right = Math.max(depths.right, rect.x + rect.width - line.start.x + reach);
    else if (line.inward.y > 0.5) depths.top = Math.max(depths.top, line.start.y + reach - rect.y);
    else depths.bottom = Math.max(depths.bottom, rect.y + rect.height - line.start.y + reach);
  }
  return depths;
}

/**
 * A part of the output blend's rectangle, by its sides (canvas units), and
 * the edges whose feather can reach it (0: none). Neighbours share their
 * sides' values exactly, so drawn as quads they cover each sample once.
 */
export interface BandRegion {
  left: number;
  top: number;
  right: number;
  bottom: number;
  edges: number;
}

/**
 * The rectangle cut by its band depths into nine regions that tile it: the
 * four corners (two edges each), the four sides between them (one edge) and
 * the middle (none). Null when the bands would meet: then the whole
 * rectangle is one region of every edge.
 */
export function band_regions(rect: Rect, depths: BlendDepths): BandRegion[] | null {
  const xs = [rect.x, rect.x + Math.max(0, depths.left), rect.x + rect.width - Math.max(0, depths.right), rect.x + rect.width];
  const ys = [rect.y, rect.y + Math.max(0, depths.top), rect.y + rect.height - Math.max(0, depths.bottom), rect.y + rect.height];
  if (!(xs[1]! < xs[2]! && ys[1]! < ys[2]!)) return null;
  const columnEdges = [BLEND_EDGE_BITS.left, 0, BLEND_EDGE_BITS.right];
  const rowEdges = [BLEND_EDGE_BITS.top, 0, BLEND_EDGE_BITS.bottom];
  const regions: BandRegion[] = [];
  for (let row = 0; row < 3; row += 1) {
    for (let column = 0; column < 3; column += 1) {
      const [left, right, top, bottom] = [xs[column]!, xs[column + 1]!, ys[row]!, ys[row + 1]!];
      if (left < right && top < bottom) regions.push({ left, top, right, bottom, edges: rowEdges[row]! | columnEdges[column]! });
    }
  }
  return regions;
}
