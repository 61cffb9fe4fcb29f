// Vertex data of the preview renderer: clip meshes, surface meshes with their
// edge-blend attributes, particle sprites and the output blend overlay. Pure:
// every function allocates its result.
import type { BlendEdge, EdgeBlend } from "../project/model";
import {
  bilinear_quad_point,
  inverse_bilinear_quad_point,
  map_point_between_quads,
  quads_bounds,
  rect_to_quad,
  type Point,
  type Quad,
  type Rect,
  type ViewTransform,
} from "../project/geometry";
import type { ProjectionTarget } from "./projection_target";

/** Cells per side of a clip or surface mesh. */
export const MESH_CELLS = 24;
export const VERTICES_PER_MESH = MESH_CELLS * MESH_CELLS * 6;
/** Floats per surface-mesh vertex (124 bytes). */
export const SURFACE_VERTEX_FLOATS = 31;
/** Floats per particle vertex (24 bytes). */
export const PARTICLE_VERTEX_FLOATS = 6;

export interface TargetSize {
  width: number;
  height: number;
}

/** A canvas point through the view into clip space of a target of W x H. */
export function clip_space(point: Point, view: ViewTransform, size: TargetSize): Point {
  return {
    x: ((point.x * view.scale + view.x) / size.width) * 2 - 1,
    y: 1 - ((point.y * view.scale + view.y) / size.height) * 2,
  };
}

// The (u, v) of the six vertices of cell (i, j): (left, top), (right, top),
// (left, bottom), (left, bottom), (right, top), (right, bottom).
const CELL_CORNERS: readonly [number, number][] = [
  [0, 0],
  [1, 0],
  [0, 1],
  [0, 1],
  [1, 0],
  [1, 1],
];

function for_each_mesh_vertex(visit: (u: number, v: number) => void): void {
  for (let j = 0; j < MESH_CELLS; j += 1) {
    for (let i = 0; i < MESH_CELLS; i += 1) {
      for (const [du, dv] of CELL_CORNERS) visit((i + du) / MESH_CELLS, (j + dv) / MESH_CELLS);
    }
  }
}

export interface LayerMesh {
  positions: Float32Array;
  texCoords: Float32Array;
  worldPoints: Float32Array;
}

export function build_layer_mesh(quad: Quad, view: ViewTransform, size: TargetSize): LayerMesh {
  const positions = new Float32Array(VERTICES_PER_MESH * 2);
  const texCoords = new Float32Array(VERTICES_PER_MESH * 2);
  const worldPoints = new Float32Array(VERTICES_PER_MESH * 2);
  let k = 0;
  for_each_mesh_vertex((u, v) => {
    const world = bilinear_quad_point(quad, u, v);
    const clip = clip_space(world, view, size);
    positions[k] = clip.x;
    positions[k + 1] = clip.y;
    texCoords[k] = u;
    texCoords[k + 1] = v;
    worldPoints[k] = world.x;
    worldPoints[k + 1] = world.y;
    k += 2;
  });
  return { positions, texCoords, worldPoints };
}

/** An edge's four shader values: topLength, bottomLength, position, gamma (-1 when off). */
export function edge_values(edge: BlendEdge): [number, number, number, number] {
  return [edge.topLength, edge.bottomLength, edge.position, edge.enabled ? edge.gamma : -1];
}

const EDGE_ORDER = ["left", "right", "top", "bottom"] as const;

/** The enabled targets' surfaces as one interleaved mesh, in target order. */
export function build_surface_mesh(targets: readonly ProjectionTarget[], textureRect: Rect, view: ViewTransform, size: TargetSize): Float32Array {
  const enabled = targets.filter((target) => target.enabled);
  const data = new Float32Array(enabled.length * VERTICES_PER_MESH * SURFACE_VERTEX_FLOATS);
  const tw = Math.max(1e-6, textureRect.width);
  const th = Math.max(1e-6, textureRect.height);
  let k = 0;
  for (const target of enabled) {
    const { transform: q, sourceQuad, blend } = target;
    const constant = [
      blend.enabled ? blend.gamma : -1,
      q.topLeft.x, q.topLeft.y, q.topRight.x, q.topRight.y,
      q.bottomRight.x, q.bottomRight.y, q.bottomLeft.x, q.bottomLeft.y,
      ...EDGE_ORDER.flatMap((name) => edge_values(blend[name])),
    ];
    for_each_mesh_vertex((u, v) => {
      const world = bilinear_quad_point(q, u, v);
      const clip = clip_space(world, view, size);
      const source = bilinear_quad_point(sourceQuad, u, v);
      data[k] = clip.x;
      data[k + 1] = clip.y;
      // The sequence framebuffer is stored bottom-up.
      data[k + 2] = (source.x - textureRect.x) / tw;
      data[k + 3] = 1 - (source.y - textureRect.y) / th;
      data[k + 4] = world.x;
      data[k + 5] = world.y;
      data.set(constant, k + 6);
      k += SURFACE_VERTEX_FLOATS;
    });
  }
  return data;
}

export interface ParticleInput {
  age: number;
  alpha: number;
  lifetime: number;
  position: Point;
  size: number;
}

export interface ParticleLayerShape {
  /** The clip's quad in canvas units. */
  transform: Quad;
  sourceWidth?: number;
  sourceHeight?: number;
}

// Sprite corners (nu, nv offsets in half sizes) with their point values, and
// the two triangles over them.
const SPRITE_CORNERS: readonly [number, number][] = [
  [-1, -1],
  [1, -1],
  [-1, 1],
  [1, 1],
];
const SPRITE_TRIANGLES = [0, 1, 2, 2, 1, 3] as const;

export function build_particle_quads(
  particles: readonly ParticleInput[],
  layer: ParticleLayerShape,
  target: ProjectionTarget | null,
  view: ViewTransform,
  size: TargetSize,
): Float32Array {
  const w = Math.max(1, layer.sourceWidth ?? 1);
  const h = Math.max(1, layer.sourceHeight ?? 1);
  const out: number[] = [];
  for (const particle of particles) {
    const nu = particle.position.x / w;
    const nv = particle.position.y / h;
    const centre = bilinear_quad_point(layer.transform, nu, nv);
    if (target && !inverse_bilinear_quad_point(target.sourceQuad, centre, false)) continue;
    const colorMix = particle.lifetime <= 0 ? 1 : Math.min(1, Math.max(0, particle.age / particle.lifetime));
    const hu = particle.size / w / 2;
    const hv = particle.size / h / 2;
    const corners: Point[] = [];
    for (const [su, sv] of SPRITE_CORNERS) {
      const inClip = bilinear_quad_point(layer.transform, nu + su * hu, nv + sv * hv);
      const placed = target ? map_point_between_quads(inClip, target.sourceQuad, target.transform) : inClip;
      if (!placed) break;
      corners.push(clip_space(placed, view, size));
    }
    if (corners.length < 4) continue;
    for (const index of SPRITE_TRIANGLES) {
      const corner = corners[index]!;
      const [su, sv] = SPRITE_CORNERS[index]!;
      out.push(corner.x, corner.y, su * 0.5, sv * 0.5, particle.alpha, colorMix);
    }
  }
  return new Float32Array(out);
}

export interface OutputBlendOverlay {
  positions: Float32Array;
  worldPoints: Float32Array;
}

/** Two triangles over the rectangle: topLeft, topRight, bottomLeft, bottomLeft, topRight, bottomRight. */
export function build_output_blend_overlay(rect: Rect, view: ViewTransform, size: TargetSize): OutputBlendOverlay {
  const q = rect_to_quad(rect);
  const order = [q.topLeft, q.topRight, q.bottomLeft, q.bottomLeft, q.topRight, q.bottomRight];
  const positions = new Float32Array(12);
  const worldPoints = new Float32Array(12);
  order.forEach((point, i) => {
    const clip = clip_space(point, view, size);
    positions.set([clip.x, clip.y], i * 2);
    worldPoints.set([point.x, point.y], i * 2);
  });
  return { positions, worldPoints };
}

/** Two triangles per region, in the overlay's corner order; corners that regions share are the same values. */
export function build_region_quads(regions: readonly { left: number; top: number; right: number; bottom: number }[], view: ViewTransform, size: TargetSize): Float32Array {
  const out = new Float32Array(regions.length * 12);
  regions.forEach((region, i) => {
    const tl = clip_space({ x: region.left, y: region.top }, view, size);
    const tr = clip_space({ x: region.right, y: region.top }, view, size);
    const bl = clip_space({ x: region.left, y: region.bottom }, view, size);
    const br = clip_space({ x: region.right, y: region.bottom }, view, size);
    out.set([tl.x, tl.y, tr.x, tr.y, bl.x, bl.y, bl.x, bl.y, tr.x, tr.y, br.x, br.y], i * 12);
  });
  return out;
}

export interface OutputBlendUniforms {
  quad: Float32Array;
  /** Per edge (left, right, top, bottom): topLength, bottomLength, position, 0. */
  settings: Float32Array;
  /** Per edge: gamma, 1 when enabled else 0. */
  gammas: Float32Array;
  gamma: number;
}

export function output_blend_uniforms(rect: Rect, blend: EdgeBlend): OutputBlendUniforms {
  const q = rect_to_quad(rect);
  return {
    quad: new Float32Array([q.topLeft.x, q.topLeft.y, q.topRight.x, q.topRight.y, q.bottomRight.x, q.bottomRight.y, q.bottomLeft.x, q.bottomLeft.y]),
    settings: new Float32Array(EDGE_ORDER.flatMap((name) => [blend[name].topLength, blend[name].bottomLength, blend[name].position, 0])),
    gammas: new Float32Array(EDGE_ORDER.flatMap((name) => [blend[name].gamma, blend[name].enabled ? 1 : 0])),
    gamma: blend.gamma,
  };
}

/** Colour text "#rrggbb" (blanks and one number sign ignored) to RGBA 0..1; anything else is white. */
export function parse_particle_colour(text: string): [number, number, number, number] {
  const match = /^#?([0-9a-f]{6})$/i.exec(text.trim());
  if (!match) return [1, 1, 1, 1];
  const value = Number.parseInt(match[1]!, 16);
  return [((value >> 16) & 255) / 255, ((value >> 8) & 255) / 255, (value & 255) / 255, 1];
}

/** The bounds of the enabled targets' source quads, or none. */
export function enabled_source_bounds(targets: readonly ProjectionTarget[]): Rect | null {
  const enabled = targets.filter((target) => target.enabled);
  return enabled.length === 0 ? null : quads_bounds(enabled.map((target) => target.sourceQuad));
}
