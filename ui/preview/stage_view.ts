// The stage's view: what it fits, how far edits may reach, and zooming about
// the pointer. Pure: canvas units in, view transforms out.
import { output_enabled, type Output, type Sequence, type Surface } from "../project/model";
import { quads_bounds, sequence_base_quad, type Point, type Quad, type Rect, type ViewTransform } from "../project/geometry";
import type { Bounds, EditMode } from "./quad_edit";
import { uv_to_source_quad } from "./projection_target";

export const INITIAL_VIEW: ViewTransform = { x: 0, y: 0, scale: 0.34 };
export const MIN_VIEW_SCALE = 0.08;
const FIT_MARGIN_PX = 96;
const WHEEL_OUT = 0.9;
const WHEEL_IN = 1.1;
/** Wheel zoom reaches at most this many times the last fitted scale. */
const ZOOM_OVER_FIT = 10;

export interface StageContent {
  sequence: Sequence | null;
  sequences: readonly Sequence[];
  surfaces: readonly Surface[];
  outputs: readonly Output[];
  /** The surfaces are projected onto the shared canvas instead of showing the sequence. */
  projecting: boolean;
  mode: EditMode;
}

/** Crop mode and projections are laid out in sequence units; the plain sequence view falls back to pixels. */
function unit_layout(content: Pick<StageContent, "projecting" | "mode">): boolean {
  return content.mode === "crop" || content.projecting;
}

/** The union of everything the stage may edit: what a fit shows and clamping widens. */
export function edit_content_bounds(content: StageContent): Rect {
  const { sequence, sequences, surfaces, outputs, projecting, mode } = content;
  const crop = mode === "crop";
  const quads: Quad[] = [];
  if (sequence && !projecting) quads.push(sequence_base_quad(sequence));
  if (!projecting) {
    for (const surface of surfaces) {
      const source = sequences.find((candidate) => candidate.id === surface.sourceSequenceId) ?? sequence;
      quads.push(crop && source ? uv_to_source_quad(surface.sourceUv, source) : surface.sourceUv);
    }
  }
  if (!crop) {
    quads.push(...surfaces.map((surface) => surface.outputTransform));
    quads.push(...outputs.filter(output_enabled).map((output) => output.transform));
  }
  if (quads.length === 0) return unit_layout(content) ? { x: 0, y: 0, width: 16 / 9, height: 1 } : { x: 0, y: 0, width: 1920, height: 1080 };
  return quads_bounds(quads);
}

/** The edit bounds widened by four spans on every side: dragged corners stay inside. */
export function edit_clamp_bounds(bounds: Rect, content: Pick<StageContent, "projecting" | "mode">): Bounds {
  const spanX = Math.max(bounds.width, unit_layout(content) ? 1 : 16 / 9);
  const spanY = Math.max(bounds.height, 1);
  return {
    minX: bounds.x - 4 * spanX,
    maxX: bounds.x + bounds.width + 4 * spanX,
    minY: bounds.y - 4 * spanY,
    maxY: bounds.y + bounds.height + 4 * spanY,
  };
}

/** Canvas-unit content may be zoomed far in; pixel-sized content only to 2x. */
export function max_view_scale(bounds: Rect): number {
  return Math.max(bounds.width, 1) <= 32 && Math.max(bounds.height, 1) <= 32 ? 4096 : 2;
}

/** Centres the bounds in a width x height element with a margin; none for an element of no size. */
export function fit_view_to_bounds(width: number, height: number, bounds: Rect, maxScale: number): ViewTransform | null {
  if (!(width > 0) || !(height > 0)) return null;
  const spanX = Math.max(bounds.width, 1);
  const spanY = Math.max(bounds.height, 1);
  const fitted = Math.min(Math.max(1, width - FIT_MARGIN_PX) / spanX, Math.max(1, height - FIT_MARGIN_PX) / spanY);
  const scale = Math.min(maxScale, Math.max(MIN_VIEW_SCALE, fitted));
  return {
    x: width / 2 - (bounds.x + bounds.width / 2) * scale,
    y: height / 2 - (bounds.y + bounds.height / 2) * scale,
    scale,
  };
}

/**
 * One wheel step, keeping the canvas point under the pointer in place. A
 * wheel turned only sideways (no vertical delta) leaves the view.
 */
export function zoom_view_at_point(view: ViewTransform, pointer: Point, deltaY: number, fitScale: number): ViewTransform {
  if (deltaY === 0 || !Number.isFinite(deltaY)) return view;
  const wanted = view.scale * (deltaY > 0 ? WHEEL_OUT : WHEEL_IN);
  const scale = Math.min(Math.max(MIN_VIEW_SCALE, fitScale * ZOOM_OVER_FIT), Math.max(MIN_VIEW_SCALE, wanted));
  if (scale === view.scale) return view;
  const canvasX = (pointer.x - view.x) / view.scale;
  const canvasY = (pointer.y - view.y) / view.scale;
  return { x: pointer.x - canvasX * scale, y: pointer.y - canvasY * scale, scale };
}
