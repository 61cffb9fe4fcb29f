// Render qualities: the height each plays at, the backing size of a canvas
// and the scale of a sequence framebuffer.
import type { RenderQuality } from "../project/model";
import { quality_render_size } from "../project/native_timeline";

export { quality_render_size };

export const RENDER_QUALITIES: readonly RenderQuality[] = ["full", "720p", "360p", "240p"];

/** The height a quality plays and renders at; none for "full". */
export function proxy_height_of_quality(quality: RenderQuality): number | null {
  if (quality === "720p") return 720;
  if (quality === "360p") return 360;
  if (quality === "240p") return 240;
  return null;
}

export function is_render_quality(value: unknown): value is RenderQuality {
  return typeof value === "string" && (RENDER_QUALITIES as readonly string[]).includes(value);
}

/** Framebuffer pixels per canvas unit: the sequence height, capped by the quality. */
export function sequence_render_scale(sequenceHeight: number, quality: RenderQuality): number {
  const scale = Math.max(1, sequenceHeight);
  const cap = proxy_height_of_quality(quality);
  return cap === null ? scale : Math.min(scale, cap);
}
