// Render qualities: the backing size of a canvas, the scale of a sequence
// framebuffer and which proxy height a quality plays.
import type { RenderQuality } from "../project/model";
import { quality_render_size } from "../project/native_timeline";

export { quality_render_size };

export const RENDER_QUALITIES: readonly RenderQuality[] = ["full", "720p", "360p", "240p"];

const QUALITY_HEIGHT: Readonly<Record<RenderQuality, number | null>> = { full: null, "720p": 720, "360p": 360, "240p": 240 };

export function is_render_quality(value: unknown): value is RenderQuality {
  return typeof value === "string" && (RENDER_QUALITIES as readonly string[]).includes(value);
}

/** The proxy height a quality asks for; none for "full". */
export function quality_proxy_height(quality: RenderQuality): number | null {
  return QUALITY_HEIGHT[quality];
}

/** Framebuffer pixels per canvas unit: the sequence height, capped by the quality. */
export function sequence_render_scale(sequenceHeight: number, quality: RenderQuality): number {
  const scale = Math.max(1, sequenceHeight);
  const cap = QUALITY_HEIGHT[quality];
  return cap === null ? scale : Math.min(scale, cap);
}
