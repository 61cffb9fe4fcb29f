// Types of test_output_blend_formula.mjs for the unit tests that use its oracle.
import type { EdgeBlend } from "../project/model";

interface Point {
  x: number;
  y: number;
}

export function edge_factor(p: Point, a: Point, b: Point, centre: Point, edge: { topLength: number; bottomLength: number; position: number; gamma: number }): number;
export function output_blend_factor(p: Point, rect: { x: number; y: number; width: number; height: number }, blend: EdgeBlend): number;
export function overlay_mismatches(pixels: ArrayLike<number>, width: number, height: number, blend: EdgeBlend, tolerance: number, limit?: number): string[];
export function differing_pixels(a: ArrayLike<number>, b: ArrayLike<number>, width: number, limit?: number): string[];
export const overlay_cases: { name: string; blend: EdgeBlend }[];
