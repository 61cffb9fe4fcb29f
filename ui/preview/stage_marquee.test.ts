import { describe, expect, it } from "vitest";
import { rect_to_quad, type QuadCorner } from "../project/geometry";
import { combine_corner_selection, combine_surface_corners, corners_in_marquee, is_click_marquee, marquee_rect, toggle_corner } from "./stage_marquee";

describe("marquee hit test", () => {
  const view = { x: 10, y: 20, scale: 100 };
  const quad = rect_to_quad({ x: 0, y: 0, width: 1, height: 1 }); // screen 10,20 .. 110,120

  it("takes the corners inside the screen rectangle, borders included, whichever way it was drawn", () => {
    expect(corners_in_marquee(quad, view, marquee_rect({ x: 120, y: 0 }, { x: 110, y: 120 }))).toEqual(["topRight", "bottomRight"]);
    expect(corners_in_marquee(quad, view, marquee_rect({ x: 0, y: 0 }, { x: 109.9, y: 119.9 }))).toEqual(["topLeft"]);
  });

  it("counts a marquee under 3 x 3 pixels as a click", () => {
    expect(is_click_marquee(marquee_rect({ x: 5, y: 5 }, { x: 7, y: 7 }))).toBe(true);
    expect(is_click_marquee(marquee_rect({ x: 5, y: 5 }, { x: 5, y: 9 }))).toBe(false);
  });
});

describe("combining a hit with the selection", () => {
  const current: QuadCorner[] = ["topLeft", "bottomLeft"];
  const hit: QuadCorner[] = ["bottomRight", "bottomLeft"];

  it.each([
    ["neither: the hit alone", { shift: false, alt: false }, ["bottomRight", "bottomLeft"]],
    ["Shift adds, in corner order", { shift: true, alt: false }, ["topLeft", "bottomRight", "bottomLeft"]],
    ["Alt removes", { shift: false, alt: true }, ["topLeft"]],
    ["Alt wins over Shift", { shift: true, alt: true }, ["topLeft"]],
  ])("%s", (_name, modifiers, expected) => {
    expect(combine_corner_selection(current, hit, modifiers)).toEqual(expected);
  });

  it.each([
    ["neither: exactly the surfaces hit", { shift: false, alt: false }, { a: ["topLeft"], b: ["topRight"], c: ["topLeft"] }],
    ["Shift adds to each surface", { shift: true, alt: false }, { a: ["topLeft"], b: ["topLeft", "topRight"], c: ["topLeft"] }],
    ["Alt removes and drops surfaces left bare", { shift: false, alt: true }, { b: ["topLeft"] }],
  ])("over several surfaces, %s", (_name, modifiers, expected) => {
    const selected = { a: ["topLeft"], b: ["topLeft", "topRight"] } as Record<string, QuadCorner[]>;
    const hits = { a: ["topLeft"], b: ["topRight"], c: ["topLeft"], d: [] } as Record<string, QuadCorner[]>;
    expect(combine_surface_corners(selected, hits, modifiers)).toEqual(expected);
  });

  it("toggles one corner in and out", () => {
    expect(toggle_corner(["bottomLeft"], "topLeft")).toEqual(["topLeft", "bottomLeft"]);
    expect(toggle_corner(["topLeft", "bottomLeft"], "topLeft")).toEqual(["bottomLeft"]);
  });
});
