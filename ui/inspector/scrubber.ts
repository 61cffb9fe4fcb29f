// The value a number field's label drag gives: pixels times step, faster
// with Shift and finer with Alt, on the step's grid, within the limits.
import { clamp } from "../project/numbers";

export function step_decimals(step: number): number {
  const text = String(step);
  const exponent = /e-(\d+)$/.exec(text);
  if (exponent) return Number(exponent[1]);
  const dot = text.indexOf(".");
  return dot < 0 ? 0 : text.length - dot - 1;
}

export function drag_factor(modifiers: { shiftKey: boolean; altKey: boolean }): number {
  return modifiers.shiftKey ? 10 : modifiers.altKey ? 0.1 : 1;
}

export function scrubbed_value(atPress: number, travelPx: number, step: number, factor: number, min: number, max: number): number {
  const raw = atPress + travelPx * step * factor;
  const onGrid = Math.round(raw / step) * step;
  return Number(clamp(onGrid, min, max).toFixed(step_decimals(step)));
}

/** A typed number, or null for anything that is not a finite number. */
export function typed_number(text: string): number | null {
  if (text.trim() === "") return null;
  const value = Number(text);
  return Number.isFinite(value) ? value : null;
}
