import { describe, expect, it } from "vitest";
import type { BlendEdge, EdgeBlend } from "../project/model";
import { rect_to_quad, type Point, type Quad } from "../project/geometry";
import { band_regions, output_blend_depths, split_surface_mesh } from "./blend_reach";
import { build_surface_mesh, SURFACE_VERTEX_FLOATS } from "./preview_meshes";
import { BLEND_EDGE_BITS } from "./preview_shaders";
// The shaders' factor of one edge, the oracle the split is held to.
import { edge_factor } from "./test_output_blend_formula.mjs";

const EDGES = [
  ["left", "topLeft", "bottomLeft"],
  ["right", "topRight", "bottomRight"],
  ["top", "topLeft", "topRight"],
  ["bottom", "bottomLeft", "bottomRight"],
] as const;

/** The bits of the edges whose factor is below 1 at p. */
function edges_below_one(p: Point, quad: Quad, values: Record<string, number[]>): number {
  const c = [quad.topLeft, quad.topRight, quad.bottomRight, quad.bottomLeft];
  const centre = { x: c.reduce((s, q) => s + q.x, 0) / 4, y: c.reduce((s, q) => s + q.y, 0) / 4 };
  let bits = 0;
  for (const [name, from, to] of EDGES) {
    const [topLength, bottomLength, position, gamma] = values[name]!;
    if (edge_factor(p, quad[from], quad[to], centre, { topLength, bottomLength, position, gamma }) < 1) bits |= BLEND_EDGE_BITS[name];
  }
  return bits;
}

const edge = (fields: Partial<BlendEdge> = {}): BlendEdge => ({ enabled: true, gamma: 1.2, position: 0, topLength: 0.05, bottomLength: 0.08, ...fields });
const blend = (fields: Partial<EdgeBlend> = {}): EdgeBlend => ({ enabled: true, gamma: 1.8, left: edge(), right: edge(), top: edge(), bottom: edge(), ...fields });
const surface_values = (b: EdgeBlend) =>
  Object.fromEntries(EDGES.map(([name]) => [name, [b[name].topLength, b[name].bottomLength, b[name].position, b[name].enabled ? b[name].gamma : -1]]));

const warped: Quad = { topLeft: { x: 0.1, y: 0.05 }, topRight: { x: 1.6, y: 0.12 }, bottomRight: { x: 1.7, y: 0.95 }, bottomLeft: { x: 0.2, y: 0.85 } };
const folded: Quad = { topLeft: { x: 0.1, y: 0.05 }, topRight: { x: 1.6, y: 0.9 }, bottomRight: { x: 1.7, y: 0.1 }, bottomLeft: { x: 0.2, y: 0.85 } };

function mesh_of(transform: Quad, b: EdgeBlend): Float32Array {
  const target = { id: "s", name: "s", enabled: true, sourceUv: rect_to_quad({ x: 0, y: 0, width: 1, height: 1 }), sourceQuad: transform, transform, blend: b };
  return build_surface_mesh([target], { x: 0, y: 0, width: 2, height: 1 }, { x: 0, y: 0, scale: 500 }, { width: 1000, height: 500 });
}

// Triangles as text, to compare the parts with the mesh as multisets.
function triangles(data: Float32Array): string[] {
  const size = 3 * SURFACE_VERTEX_FLOATS;
  return Array.from({ length: data.length / size }, (_, i) => data.subarray(i * size, (i + 1) * size).join(","));
}

describe("splitting a surface mesh by the edges that reach it", () => {
  it.each([
    ["a rectangle with feathers on every edge", rect_to_quad({ x: 0, y: 0, width: 16 / 9, height: 1 }), blend(), true],
    ["a warped quad with moved and tapered edges", warped, blend({ left: edge({ position: 0.04, topLength: 0.2, bottomLength: 0 }), top: edge({ enabled: false }) }), true],
    ["a small quad whose feathers overlap", rect_to_quad({ x: 0.3, y: 0.2, width: 0.2, height: 0.12 }), blend(), false],
  ])("%s: every triangle is drawn once, by a program that computes every edge below 1 over it", (_, transform, b, hasPlain) => {
    const mesh = mesh_of(transform, b);
    const parts = split_surface_mesh(mesh, transform, b, 0.004);
    expect(parts.flatMap((part) => triangles(part.data)).sort()).toEqual(triangles(mesh).sort());
    expect(parts.some((part) => part.edges === 0)).toBe(hasPlain);
    const values = surface_values(b);
    for (const { edges, data } of parts) {
      for (let k = 0; k < data.length; k += 3 * SURFACE_VERTEX_FLOATS) {
        const corners = [0, 1, 2].map((v) => ({ x: data[k + v * SURFACE_VERTEX_FLOATS + 4]!, y: data[k + v * SURFACE_VERTEX_FLOATS + 5]! }));
        // Points over the triangle and a little past its corners (where a pixel centre may lie).
        for (const [wa, wb] of [[0, 0], [1, 0], [0, 1], [1 / 3, 1 / 3], [0.5, 0.5], [-0.02, -0.02], [1.02, -0.01]]) {
          const p = { x: corners[0]!.x + wa! * (corners[1]!.x - corners[0]!.x) + wb! * (corners[2]!.x - corners[0]!.x), y: corners[0]!.y + wa! * (corners[1]!.y - corners[0]!.y) + wb! * (corners[2]!.y - corners[0]!.y) };
          expect(edges_below_one(p, transform, values) & ~edges).toBe(0);
        }
      }
    }
  });

  it("leaves a folded quad whole, in mesh order, and a quad without a blend to the plain program", () => {
    const foldedMesh = mesh_of(folded, blend());
    expect(split_surface_mesh(foldedMesh, folded, blend(), 0.004)).toEqual([{ edges: 15, data: foldedMesh }]);
    const off = mesh_of(warped, blend({ enabled: false }));
    expect(split_surface_mesh(off, warped, blend({ enabled: false }), 0.004)).toEqual([{ edges: 0, data: off }]);
    // Only the left edge can lower the factor: no part computes another.
    const left = blend({ right: edge({ enabled: false }), top: edge({ topLength: 0, bottomLength: 0 }), bottom: edge({ gamma: -1 }) });
    const parts = split_surface_mesh(mesh_of(warped, left), warped, left, 0.004);
    expect(parts.map((part) => part.edges).sort()).toEqual([0, BLEND_EDGE_BITS.left]);
  });
});

describe("the output overlay's band regions", () => {
  const rect = { x: 0, y: 0, width: 16 / 9, height: 1 };

  it("tile the rectangle with shared sides, each with every edge whose factor is below 1 over it", () => {
    const b = blend({ left: edge({ position: 0.03, topLength: 0.2, bottomLength: 0.05 }), right: edge({ enabled: false }), top: edge({ gamma: Number.NaN }) });
    const depths = output_blend_depths(rect, b, 0);
    if (depths === null || depths === "all") throw new Error("depths expected");
    const regions = band_regions(rect, depths);
    if (!regions) throw new Error("regions expected");
    // Tiles: the areas add up to the rectangle's, and each side of a region is the rectangle's or a neighbour's.
    expect(regions.reduce((sum, r) => sum + (r.right - r.left) * (r.bottom - r.top), 0)).toBeCloseTo(rect.width * rect.height, 12);
    const xs = new Set(regions.flatMap((r) => [r.left, r.right]));
    const ys = new Set(regions.flatMap((r) => [r.top, r.bottom]));
    // No band at the right (off) and at the top (gamma not a number).
    expect([xs.size, ys.size]).toEqual([3, 3]);
    const values = Object.fromEntries(EDGES.map(([name]) => [name, [b[name].topLength, b[name].bottomLength, b[name].position, b[name].enabled && !Number.isNaN(b[name].gamma) ? b[name].gamma : -1]]));
    for (let y = 0.0025; y < 1; y += 0.005) {
      for (let x = 0.0025; x < rect.width; x += 0.005) {
        const holders = regions.filter((r) => x >= r.left && x < r.right && y >= r.top && y < r.bottom);
        expect(holders.length).toBe(1);
        expect(edges_below_one({ x, y }, rect_to_quad(rect), values) & ~holders[0]!.edges).toBe(0);
      }
    }
  });

  it("are nothing when the overlay darkens nothing, and the whole rectangle when the feathers meet", () => {
    expect(output_blend_depths(rect, blend({ gamma: Number.NaN }), 0)).toBeNull();
    const off = edge({ enabled: false });
    expect(output_blend_depths(rect, blend({ left: off, right: off, top: off, bottom: off }), 0)).toBeNull();
    expect(output_blend_depths(rect, blend({ left: edge({ topLength: Number.NaN }) }), 0)).toBe("all");
    const wide = output_blend_depths(rect, blend({ top: edge({ topLength: 0.6, bottomLength: 0.6 }), bottom: edge({ topLength: 0.5, bottomLength: 0.3 }) }), 0);
    if (wide === null || wide === "all") throw new Error("depths expected");
    expect(band_regions(rect, wide)).toBeNull();
  });
});
