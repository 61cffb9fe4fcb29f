// Text clips: creation and the inspector's text patch.
import { sequence_base_quad } from "./geometry";
import type { Sequence, TextAlign, TextClip } from "./model";
import { clamp, HEX_COLOR, is_finite_number, new_id, round2 } from "./numbers";

export const MAX_TEXT_LENGTH = 4000;
export const MAX_FONT_FAMILY_LENGTH = 100;
export const DEFAULT_FONT_FAMILY = "Arial";

export function text_clip_name(text: string): string {
  const first = text.trim().split(/\r?\n/)[0]?.trim() ?? "";
  return first || "Text";
}

export function normalize_font_family(value: unknown): string {
  const family = typeof value === "string" ? value.trim().slice(0, MAX_FONT_FAMILY_LENGTH) : "";
  return family || DEFAULT_FONT_FAMILY;
}

export function create_text_clip(sequence: Sequence, start = 0, text = "Text", fontFamily?: string): TextClip {
  const content = text.slice(0, MAX_TEXT_LENGTH);
  return {
    id: new_id(),
    type: "text",
    name: text_clip_name(content),
    start: Math.max(0, round2(is_finite_number(start) ? start : 0)),
    duration: 6,
    sourceIn: 0,
    selected: false,
    transform: sequence_base_quad(sequence),
    opacity: 1,
    text: content,
    fontFamily: normalize_font_family(fontFamily),
    fontSize: 120,
    fontWeight: 700,
    color: "#ffffff",
    textAlign: "center",
  };
}

export interface TextPatch {
  text?: string;
  fontFamily?: string;
  fontSize?: number;
  fontWeight?: number;
  color?: string;
  textAlign?: TextAlign;
}

const TEXT_ALIGNS: readonly string[] = ["left", "center", "right"];

export function normalize_font_weight(value: number): number {
  return clamp(Math.round(value / 100) * 100, 100, 900);
}

export function apply_text_patch(clip: TextClip, patch: TextPatch | undefined): TextClip {
  if (!patch) return clip;
  const next: TextClip = { ...clip };
  if (typeof patch.text === "string") {
    next.text = patch.text.slice(0, MAX_TEXT_LENGTH);
    next.name = text_clip_name(next.text);
  }
  if (patch.fontFamily !== undefined) next.fontFamily = normalize_font_family(patch.fontFamily);
  if (is_finite_number(patch.fontSize)) next.fontSize = clamp(patch.fontSize, 1, 1000);
  if (is_finite_number(patch.fontWeight)) next.fontWeight = normalize_font_weight(patch.fontWeight);
  if (typeof patch.color === "string" && HEX_COLOR.test(patch.color)) next.color = patch.color;
  if (typeof patch.textAlign === "string" && TEXT_ALIGNS.includes(patch.textAlign)) next.textAlign = patch.textAlign;
  const keys = Object.keys(next) as (keyof TextClip)[];
  return keys.every((key) => next[key] === clip[key]) ? clip : next;
}
