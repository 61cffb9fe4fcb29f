import { describe, expect, it } from "vitest";
import type { EdgeBlend } from "../project/model";
import { rect_to_quad } from "../project/geometry";
import { build_layer_mesh, build_particle_quads, build_surface_mesh, parse_particle_colour, SURFACE_VERTEX_FLOATS, VERTICES_PER_MESH } from "./preview_meshes";
import type { ProjectionTarget } from "./projection_target";

const edge = (enabled: boolean) => ({ enabled, gamma: 1.5, position: 0.1, topLength: 0.2, bottomLength: 0.3 });
const blend = (enabled: boolean): EdgeBlend => ({ enabled, gamma: 2, left: edge(true), right: edge(false), top: edge(true), bottom: edge(false) });
const unit = rect_to_quad({ x: 0, y: 0, width: 1, height: 1 });

function target(fields: Partial<ProjectionTarget> = {}): ProjectionTarget {
  return { id: "s", name: "s", enabled: true, sourceUv: unit, sourceQuad: unit, transform: rect_to_quad({ x: 1, y: 0, width: 1, height: 1 }), blend: blend(true), ...fields };
}

describe("meshes", () => {
  it("walks clip cells row by row from the top, two triangles each, into clip space", () => {
    const mesh = build_layer_mesh(rect_to_quad({ x: 0, y: 0, width: 2, height: 1 }), { x: 0, y: 0, scale: 50 }, { width: 100, height: 50 });
    expect(mesh.positions.length).toBe(VERTICES_PER_MESH * 2);
    // The first cell: (left, top), (right, top), (left, bottom) ...
    expect([...mesh.texCoords.slice(0, 6)]).toEqual([0, 0, 1 / 24, 0, 0, 1 / 24].map(Math.fround));
    expect([...mesh.positions.slice(0, 2)]).toEqual([-1, 1]);
    // ... and the last vertex is the bottom-right corner.
    expect([...mesh.positions.slice(-2)]).toEqual([1, -1]);
    expect([...mesh.worldPoints.slice(-2)]).toEqual([2, 1]);
  });

  it("gives a surface vertex its flipped texture point, corners and edges; a disabled blend carries gamma -1", () => {
    const on = build_surface_mesh([target(), target({ enabled: false })], { x: 0, y: 0, width: 2, height: 1 }, { x: 0, y: 0, scale: 10 }, { width: 20, height: 10 });
    expect(on.length).toBe(VERTICES_PER_MESH * SURFACE_VERTEX_FLOATS);
    const first = [...on.slice(0, SURFACE_VERTEX_FLOATS)];
    expect(first.slice(2, 4)).toEqual([0, 1]);
    expect(first[6]).toBe(2);
    expect(first.slice(7, 15)).toEqual([1, 0, 2, 0, 2, 1, 1, 1]);
    expect(first.slice(15, 31).map((v) => Math.round(v * 100) / 100)).toEqual([0.2, 0.3, 0.1, 1.5, 0.2, 0.3, 0.1, -1, 0.2, 0.3, 0.1, 1.5, 0.2, 0.3, 0.1, -1]);
    const off = build_surface_mesh([target({ blend: blend(false) })], { x: 0, y: 0, width: 1, height: 1 }, { x: 0, y: 0, scale: 10 }, { width: 20, height: 10 });
    expect(off[6]).toBe(-1);
  });

  it("keeps only the particles inside a target's source area and maps them onto its placement", () => {
    const particles = [
      { age: 1, alpha: 0.5, lifetime: 2, position: { x: 50, y: 50 }, size: 10 },
      { age: 0, alpha: 1, lifetime: 0, position: { x: 150, y: 50 }, size: 10 },
    ];
    const layer = { transform: rect_to_quad({ x: 0, y: 0, width: 2, height: 1 }), sourceWidth: 200, sourceHeight: 100 };
    const view = { x: 0, y: 0, scale: 10 };
    const size = { width: 40, height: 10 };
    const plain = build_particle_quads(particles, layer, null, view, size);
    expect(plain.length).toBe(2 * 6 * 6);
    // colorMix: age over lifetime, 1 without a lifetime.
    expect([plain[4], plain[5], plain[41]]).toEqual([0.5, 0.5, 1]);
    const through = build_particle_quads(particles, layer, target(), view, size);
    expect(through.length).toBe(6 * 6);
    // The sprite centred at (0.5, 0.5) of the source lands at (1.5, 0.5) of the placement: clip x = 1.5 * 10 / 40 * 2 - 1.
    const xs = [0, 1, 2, 3, 4, 5].map((i) => through[i * 6]!);
    expect((Math.min(...xs) + Math.max(...xs)) / 2).toBeCloseTo(-0.25, 5);
  });

  it.each([
    ["#ff8000", [1, 128 / 255, 0, 1]],
    ["  00ff00 ", [0, 1, 0, 1]],
    ["##ff8000", [1, 1, 1, 1]],
    ["red", [1, 1, 1, 1]],
  ] as const)("reads the particle colour %j", (text, rgba) => {
    expect(parse_particle_colour(text)).toEqual(rgba);
  });
});
