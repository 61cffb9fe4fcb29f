import { describe, expect, it } from "vitest";
import { rect_to_quad, type Rect } from "../project/geometry";
import { create_output, create_surface, default_edge_blend } from "../project/factories";
import type { EdgeBlend, Output, Project, Surface } from "../project/model";
import { auto_blend_outputs, auto_blend_surfaces, surfaces_share_source, type AutoBlend, type BlendSide } from "./auto_blend";

const W = 16 / 9;

function output(id: string, rect: Rect, extra: Partial<Output> = {}): Output {
  return { ...create_output({ outputs: [] }), id, name: id, transform: rect_to_quad(rect), ...extra };
}

type EdgeView = { length: number; position: number };
// Only the enabled edges of each returned blend, as side -> {length, position}.
function edges(result: AutoBlend[]): Record<string, Partial<Record<BlendSide, EdgeView>>> {
  const shown: Record<string, Partial<Record<BlendSide, EdgeView>>> = {};
  for (const { id, blend } of result) {
    expect(blend.enabled).toBe(true);
    const sides: Partial<Record<BlendSide, EdgeView>> = {};
    for (const side of ["left", "right", "top", "bottom"] as const) {
      const edge = blend[side];
      if (edge.topLength === 0 && edge.position === 0) continue;
      expect(edge.enabled).toBe(true);
      expect(edge.bottomLength).toBe(edge.topLength);
      sides[side] = { length: edge.topLength, position: edge.position };
    }
    shown[id] = sides;
  }
  return shown;
}

describe("auto_blend_outputs", () => {
  it.each([
    {
      name: "side by side, only touching: 8 % of each one's own width, at position 0",
      outputs: [output("a", { x: 0, y: 0, width: W, height: 1 }), output("b", { x: W, y: 0, width: 2, height: 1 })],
      expected: { a: { right: { length: 0.1422, position: 0 } }, b: { left: { length: 0.16, position: 0 } } },
    },
    {
      name: "overlapping by 0.3: the facing sides, the left one's right edge at position 0",
      outputs: [output("a", { x: 0, y: 0, width: W, height: 1 }), output("b", { x: W - 0.3, y: 0, width: W, height: 1 })],
      expected: { a: { right: { length: 0.3, position: 0 } }, b: { left: { length: 0.3, position: 0 } } },
    },
    {
      name: "stacked on the same centre: below each other",
      outputs: [output("a", { x: 0, y: 0, width: W, height: 1 }), output("b", { x: 0, y: 0, width: W, height: 1 })],
      expected: { a: { bottom: { length: 1, position: 0 } }, b: { bottom: { length: 1, position: 0 } } },
    },
    {
      name: "one above the other, overlapping by 0.25",
      outputs: [output("a", { x: 0, y: 0, width: W, height: 1 }), output("b", { x: 0.1, y: 0.75, width: W, height: 1 })],
      expected: { a: { bottom: { length: 0.25, position: 0 } }, b: { top: { length: 0.25, position: 0 } } },
    },
    {
      name: "far apart in a row: no neighbours",
      outputs: [output("a", { x: 0, y: 0, width: W, height: 1 }), output("b", { x: 10, y: 0, width: W, height: 1 })],
      expected: {},
    },
    {
      name: "diagonal, the extents across do not meet",
      outputs: [output("a", { x: 0, y: 0, width: 1, height: 1 }), output("b", { x: 1.5, y: 1.2, width: 1, height: 1 })],
      expected: {},
    },
    {
      name: "a disabled output takes no part",
      outputs: [output("a", { x: 0, y: 0, width: W, height: 1 }), output("b", { x: W - 0.3, y: 0, width: W, height: 1 }, { enabled: false })],
      expected: {},
    },
    {
      name: "two neighbours on a side: the longer overlap",
      outputs: [
        output("a", { x: 0, y: 0, width: 2, height: 2 }),
        output("b", { x: 1.7, y: -0.4, width: 2, height: 1 }),
        output("c", { x: 1.8, y: 1.4, width: 2, height: 1 }),
      ],
      expected: {
        a: { right: { length: 0.3, position: 0 } },
        // b and c lie 0.8 apart: not neighbours of each other
        b: { left: { length: 0.3, position: 0 } },
        c: { left: { length: 0.2, position: 0 } },
      },
    },
    {
      name: "three neighbours on a side: the longest, at the last one's position; a far one does not count",
      outputs: [
        output("a", { x: 0, y: 0, width: 2, height: 3 }),
        output("b", { x: 1.6, y: 0, width: 2, height: 0.5 }),
        output("c", { x: 1.5, y: 1.25, width: 0.4, height: 0.5 }),
        output("d", { x: 9, y: 2.5, width: 2, height: 0.5 }),
      ],
      // c lies inside a: its overlap ends 0.1 before a's right border
      expect_a: { right: { length: 0.4, position: 0.1 } },
    },
  ])("$name", ({ outputs, expected, expect_a }) => {
    const shown = edges(auto_blend_outputs(outputs));
    if (expected) expect(shown).toEqual(expected);
    if (expect_a) expect(shown.a).toEqual(expect_a);
  });

  it("keeps each edge's other fields and the untouched sides, and answers nothing once applied", () => {
    const blend: EdgeBlend = { ...default_edge_blend(), gamma: 2.2, right: { ...default_edge_blend().right, gamma: 1.8, enabled: false }, top: { ...default_edge_blend().top, topLength: 0.5 } };
    const outputs = [output("a", { x: 0, y: 0, width: W, height: 1 }, { blend }), output("b", { x: W - 0.3, y: 0, width: W, height: 1 })];
    const result = auto_blend_outputs(outputs);
    const a = result.find((entry) => entry.id === "a")!.blend;
    expect(a.gamma).toBe(2.2);
    expect(a.right).toEqual({ enabled: true, gamma: 1.8, position: 0, topLength: 0.3, bottomLength: 0.3 });
    expect(a.top).toEqual(blend.top);
    const applied = outputs.map((entry) => ({ ...entry, blend: result.find((r) => r.id === entry.id)!.blend }));
    expect(auto_blend_outputs(applied)).toEqual([]);
  });

  it("needs two enabled outputs", () => {
    expect(auto_blend_outputs([output("a", { x: 0, y: 0, width: W, height: 1 })])).toEqual([]);
  });
});

function surface(id: string, shape: Rect, uv: Rect, sourceSequenceId?: string): Surface {
  return { ...create_surface({ surfaces: [] }, shape, sourceSequenceId), id, name: id, sourceUv: rect_to_quad(uv) };
}

const project = (surfaces: Surface[]): Pick<Project, "surfaces" | "activeSequenceId"> => ({ surfaces, activeSequenceId: "main" });

describe("auto_blend_surfaces", () => {
  it("sizes the edges in each surface's own output units, and answers them again once applied", () => {
    const surfaces = [
      surface("a", { x: 0, y: 0, width: 1, height: 1 }, { x: 0, y: 0, width: 0.6, height: 1 }),
      surface("b", { x: 1, y: 0, width: 2, height: 1 }, { x: 0.4, y: 0, width: 0.6, height: 1 }, "main"),
    ];
    const result = auto_blend_surfaces(project(surfaces), ["a", "b"]);
    const wanted = { a: { right: { length: 0.3333, position: 0 } }, b: { left: { length: 0.6667, position: 0 } } };
    expect(edges(result)).toEqual(wanted);
    // An already blended pair still overlaps: it is answered, not mistaken for surfaces that do not.
    const applied = surfaces.map((entry) => ({ ...entry, blend: result.find((r) => r.id === entry.id)!.blend }));
    expect(edges(auto_blend_surfaces(project(applied), ["a", "b"]))).toEqual(wanted);
  });

  it("places an edge where the shared area sits inside the source area", () => {
    const surfaces = [
      surface("a", { x: 0, y: 0, width: 1, height: 1 }, { x: 0, y: 0, width: 1, height: 0.5 }),
      surface("b", { x: 0, y: 1, width: 1, height: 1 }, { x: 0, y: 0.3, width: 1, height: 0.1 }),
    ];
    expect(edges(auto_blend_surfaces(project(surfaces), ["a", "b"]))).toEqual({
      a: { bottom: { length: 0.2, position: 0.2 } },
      b: { top: { length: 1, position: 0 } },
    });
  });

  it.each([
    { name: "source areas that only touch", uvB: { x: 0.5, y: 0, width: 0.5, height: 1 }, source: undefined },
    { name: "different sources", uvB: { x: 0.4, y: 0, width: 0.6, height: 1 }, source: "other" },
  ])("nothing for $name", ({ uvB, source }) => {
    const surfaces = [surface("a", { x: 0, y: 0, width: 1, height: 1 }, { x: 0, y: 0, width: 0.5, height: 1 }), surface("b", { x: 1, y: 0, width: 1, height: 1 }, uvB, source)];
    expect(auto_blend_surfaces(project(surfaces), ["a", "b"])).toEqual([]);
    expect(surfaces_share_source(project(surfaces), ["a", "b"])).toBe(source === undefined);
  });

  it("needs two existing surfaces", () => {
    const surfaces = [surface("a", { x: 0, y: 0, width: 1, height: 1 }, { x: 0, y: 0, width: 0.6, height: 1 })];
    expect(auto_blend_surfaces(project(surfaces), ["a", "gone"])).toEqual([]);
  });
});
