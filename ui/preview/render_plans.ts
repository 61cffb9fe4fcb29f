// What one output shows: its rectangle, the surfaces that fall on it grouped
// into render plans (neighbouring surfaces of one source and time share a
// sequence renderer), and the view that fits the output into a window.
import { evaluate_active_visual_clips, type ActiveVisualClip } from "../project/active_clips";
import { output_enabled, type FileMediaItem, type MediaItem, type Output, type ParticleClip, type RenderQuality, type Sequence, type Surface } from "../project/model";
import { drawn_particles } from "../engine/particle_model";
import { quad_bounds, quads_bounds, rects_overlap, sequence_base_quad, type Quad, type Rect, type ViewTransform } from "../project/geometry";
import { surfaces_shown_on } from "../project/outputs";
import { projection_target, type ProjectionTarget } from "./projection_target";

export interface SurfaceRenderPlan {
  key: string;
  sequence: Sequence;
  /** The sequence's local time. */
  currentTime: number;
  sourceBounds?: Rect;
  textureBounds?: Rect;
  targets: ProjectionTarget[];
}

export function build_surface_render_plans(
  surfaces: readonly Surface[],
  sequences: readonly Sequence[],
  fallbackSequence: Sequence | null | undefined,
  time: number,
): SurfaceRenderPlan[] {
  const plans: SurfaceRenderPlan[] = [];
  for (const surface of surfaces) {
    if (!surface.enabled) continue;
    const sequence = sequences.find((candidate) => candidate.id === surface.sourceSequenceId) ?? fallbackSequence;
    if (!sequence) continue;
    const local = time - (surface.timelineOffset ?? 0);
    const last = plans.at(-1);
    const target = projection_target(surface, sequence);
    if (last && last.sequence.id === sequence.id && Math.abs(last.currentTime - local) < 1e-6) {
      last.targets.push(target);
      continue;
    }
    plans.push({ key: `${plans.length}:${sequence.id}`, sequence, currentTime: local, targets: [target] });
  }
  return plans;
}

const is_alpha_video = (item: MediaItem | undefined): item is FileMediaItem => item?.type === "video" && item.hasAlpha === true;

/** The targets whose source area overlaps an alpha video still waiting for its proxy. */
export function targets_with_pending_alpha_proxy(
  plans: readonly SurfaceRenderPlan[],
  mediaItems: readonly MediaItem[],
  sequences: readonly Sequence[],
): ProjectionTarget[] {
  const found: ProjectionTarget[] = [];
  for (const plan of plans) {
    const pending = evaluate_active_visual_clips(plan.sequence, plan.currentTime, mediaItems, sequences).filter(
      (active) => active.clip.type === "video" && is_alpha_video(active.mediaItem) && active.mediaItem.alphaProxyStatus === "pending",
    );
    for (const target of plan.targets) {
      const box = quad_bounds(target.sourceQuad);
      if (!found.includes(target) && pending.some((active) => rects_overlap(box, quad_bounds(active.transform)))) found.push(target);
    }
  }
  return found;
}

/** The output's aspect ratio, else 16/9, within 0.1..10. */
export function output_aspect(output: Output | null | undefined): number {
  const value = output?.aspectRatio;
  if (typeof value !== "number" || !Number.isFinite(value)) return 16 / 9;
  return Math.round(Math.min(10, Math.max(0.1, value)) * 1e6) / 1e6;
}

/** The largest rectangle of the aspect centred in width x height. */
export function letterbox_rect(width: number, height: number, aspect: number): Rect {
  if (width / height > aspect) {
    const w = Math.max(1, height * aspect);
    return { x: (width - w) / 2, y: 0, width: w, height: Math.max(1, height) };
  }
  const h = Math.max(1, width / aspect);
  return { x: 0, y: (height - h) / 2, width: Math.max(1, width), height: h };
}

/** A view that shows `rect` (canvas units) in the letterbox of width x height. */
export function fit_output_view(width: number, height: number, aspect: number, rect: Rect): ViewTransform {
  const box = letterbox_rect(width, height, aspect);
  const scale = Math.min(box.width / Math.max(rect.width, 1), box.height / Math.max(rect.height, 1));
  return {
    x: box.x + (box.width - rect.width * scale) / 2 - rect.x * scale,
    y: box.y + (box.height - rect.height * scale) / 2 - rect.y * scale,
    scale,
  };
}

/** The quality an output is drawn at, in its window and in its bake: its own, else the one it is given. */
export function output_render_quality(output: Output | null | undefined, fallback: RenderQuality): RenderQuality {
  return output?.renderQuality ?? fallback;
}

/**
 * What a view fits into its window, in canvas units: the output's rectangle
 * moved to the origin; without an output, the sequence's rectangle and every
 * surface drawn, wherever it lies.
 */
export function output_view_rect(rect: Rect | null, surfaces: readonly Surface[], sequence: Sequence): Rect {
  if (rect) return { x: 0, y: 0, width: rect.width, height: rect.height };
  return quads_bounds([sequence_base_quad(sequence), ...surfaces.map((surface) => surface.outputTransform)]);
}

/** The output of a view: by id, else the one on its display, else the first enabled one. */
export function output_of_view(outputs: readonly Output[], outputId: string | undefined, displayId: string | undefined | null): Output | null {
  if (outputId !== undefined) return outputs.find((output) => output.id === outputId && output_enabled(output)) ?? null;
  const enabled = outputs.filter(output_enabled);
  return enabled.find((output) => displayId && output.displayId === displayId) ?? enabled[0] ?? null;
}

const translate_quad = (quad: Quad, dx: number, dy: number): Quad => ({
  topLeft: { x: quad.topLeft.x + dx, y: quad.topLeft.y + dy },
  topRight: { x: quad.topRight.x + dx, y: quad.topRight.y + dy },
  bottomRight: { x: quad.bottomRight.x + dx, y: quad.bottomRight.y + dy },
  bottomLeft: { x: quad.bottomLeft.x + dx, y: quad.bottomLeft.y + dy },
});

/**
 * The enabled surfaces overlapping the output rectangle (all enabled ones
 * when none does), moved so that the rectangle's corner is the origin.
 */
export function surfaces_on_output(surfaces: readonly Surface[], rect: Rect | null): Surface[] {
  const shown = surfaces_shown_on(surfaces, rect);
  if (!rect) return shown;
  return shown.map((surface) => ({ ...surface, outputTransform: translate_quad(surface.outputTransform, -rect.x, -rect.y) }));
}

/** How far particles reach beyond their clips, in canvas units: half the largest particle. */
export function particle_margin(clips: readonly ActiveVisualClip[]): number {
  let margin = 0;
  for (const active of clips) {
    if (active.clip.type !== "particle") continue;
    const particles = drawn_particles(active.clip as ParticleClip, active.clipTime);
    if (particles.length === 0) continue;
    const q = active.transform;
    const perPixelX = Math.hypot(q.topRight.x - q.topLeft.x, q.topRight.y - q.topLeft.y) / Math.max(1, active.sourceWidth ?? 1);
    const perPixelY = Math.hypot(q.bottomLeft.x - q.topLeft.x, q.bottomLeft.y - q.topLeft.y) / Math.max(1, active.sourceHeight ?? 1);
    const s = Math.max(0.01, (perPixelX + perPixelY) / 2);
    margin = Math.max(margin, Math.max(...particles.map((particle) => particle.size)) * s * 0.5);
  }
  return margin;
}

export function widen_rect(rect: Rect, margin: number): Rect {
  return { x: rect.x - margin, y: rect.y - margin, width: rect.width + 2 * margin, height: rect.height + 2 * margin };
}

/** The source bounds of the surfaces in the sequence's units, else its base quad's. */
export function surface_source_bounds(targets: readonly ProjectionTarget[], sequence: Sequence): Rect {
  return targets.length > 0 ? quads_bounds(targets.map((target) => target.sourceQuad)) : quad_bounds(sequence_base_quad(sequence));
}
