import { describe, expect, it } from "vitest";
import { create_surface } from "../project/factories";
import type { Output, Surface } from "../project/model";
import { sequence_with } from "../project/test_fixtures";
import { rect_to_quad } from "../project/geometry";
import { build_surface_render_plans, fit_output_view, output_of_view, surfaces_on_output } from "./render_plans";

const a = sequence_with("a", [[]]);
const b = sequence_with("b", [[]]);
const surface = (id: string, sequenceId: string, rect = { x: 0, y: 0, width: 1, height: 1 }, extra: Partial<Surface> = {}): Surface => ({
  ...create_surface({ surfaces: [] }, rect, sequenceId),
  id,
  ...extra,
});

describe("render plans", () => {
  it("joins only neighbouring surfaces of one source and time", () => {
    const plans = build_surface_render_plans(
      [surface("1", "a"), surface("2", "a"), surface("3", "b"), surface("4", "a"), surface("5", "a", undefined, { timelineOffset: 2 }), surface("6", "a", undefined, { enabled: false })],
      [a, b],
      null,
      5,
    );
    expect(plans.map((plan) => [plan.key, plan.currentTime, plan.targets.map((target) => target.id)])).toEqual([
      ["0:a", 5, ["1", "2"]],
      ["1:b", 5, ["3"]],
      ["2:a", 5, ["4"]],
      ["3:a", 3, ["5"]],
    ]);
  });

  it("falls back to the given sequence for a surface without a source, else skips it", () => {
    expect(build_surface_render_plans([surface("1", "gone")], [a], b, 0).map((plan) => plan.sequence.id)).toEqual(["b"]);
    expect(build_surface_render_plans([surface("1", "gone")], [a], null, 0)).toEqual([]);
  });
});

describe("the output of a view", () => {
  const output = (id: string, displayId: string, enabled = true) => ({ id, displayId, enabled, transform: rect_to_quad({ x: 2, y: 0, width: 1, height: 1 }) }) as Output;

  it("is the one on its display, else the first enabled one", () => {
    const outputs = [output("o1", "d1", false), output("o2", "d2"), output("o3", "d3")];
    expect(output_of_view(outputs, undefined, "d3")?.id).toBe("o3");
    expect(output_of_view(outputs, undefined, "nowhere")?.id).toBe("o2");
    expect(output_of_view(outputs, "o1", "d3")).toBeNull();
  });

  it("draws the surfaces overlapping it, moved to its origin, or all enabled ones when none does", () => {
    const rect = { x: 2, y: 0, width: 1, height: 1 };
    const on = surfaces_on_output([surface("in", "a", { x: 2.5, y: 0, width: 1, height: 1 }), surface("touching", "a", { x: 1, y: 0, width: 1, height: 1 })], rect);
    expect(on.map((s) => [s.id, s.outputTransform.topLeft.x])).toEqual([["in", 0.5]]);
    expect(surfaces_on_output([surface("far", "a", { x: 9, y: 0, width: 1, height: 1 })], rect).map((s) => s.id)).toEqual(["far"]);
  });

  it("fits a 3.2 x 1 output of aspect 16/9 into 1920 x 1080 at scale 600", () => {
    expect(fit_output_view(1920, 1080, 16 / 9, { x: 0, y: 0, width: 3.2, height: 1 })).toEqual({ x: 0, y: 240, scale: 600 });
  });
});
