// Rounding and id helpers shared by every edit.

function round_fixed(value: number, decimals: number): number {
  return Number(value.toFixed(decimals));
}

/** Times: 2 decimals, formatted and read back so that 0.1 + 0.2 stores as 0.3. */
export function round2(value: number): number {
  return round_fixed(value, 2);
}

/** Clip-local evaluation times. */
export function round3(value: number): number {
  return round_fixed(value, 3);
}

/** Quad coordinates. */
export function round6(value: number): number {
  return round_fixed(value, 6);
}

export function clamp(value: number, min: number, max: number): number {
  return Math.min(max, Math.max(min, value));
}

export function is_finite_number(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value);
}

/** A finite number, or the fallback for anything else (NaN and infinities included). */
export function finite_or(value: unknown, fallback: number): number {
  return is_finite_number(value) ? value : fallback;
}

export function new_id(): string {
  return crypto.randomUUID();
}

export function is_record(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export const HEX_COLOR = /^#[0-9a-fA-F]{6}$/;
