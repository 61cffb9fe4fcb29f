// What a preview edit changes: the stored quad of a selection, how it is
// shown, its reset quad, and the elementary quad edits. Canvas units; every
// produced coordinate is rounded to 6 decimals.
import { fit_clip_quad, unit_quad } from "../project/factories";
import type { MediaItem, Output, Sequence, Surface, VideoLayer, VisualClip } from "../project/model";
import { round6 } from "../project/numbers";
import type { Selection } from "../project/selection";
import {
  bilinear_quad_point,
  inverse_bilinear_quad_point,
  map_quad,
  QUAD_CORNERS,
  quad_bounds,
  rect_to_quad,
  sequence_aspect,
  sequence_base_quad,
  type Point,
  type Quad,
  type QuadCorner,
  type Rect,
} from "../project/geometry";
import { projection_target, source_quad_to_uv, uv_to_source_quad, type ProjectionTarget } from "./projection_target";
import { compose_layer_display_quad, compose_layer_quad } from "../project/quad_compose";

export type EditMode = "surface" | "crop";

export interface EditTarget {
  selection: Selection;
  transform: Quad;
  displayTransform?: Quad;
  baseTransform: Quad;
  baseDisplayTransform?: Quad;
  displayTransformToStoredTransform?: (displayed: Quad) => Quad;
}

export function round_quad(quad: Quad): Quad {
  return map_quad(quad, (p) => ({ x: round6(p.x), y: round6(p.y) }));
}

function offset_quad(quad: Quad, plus: Quad, minus: Quad): Quad {
  return map_quad(quad, (p, corner) => ({
    x: p.x + plus[corner].x - minus[corner].x,
    y: p.y + plus[corner].y - minus[corner].y,
  }));
}

// Source-area conversions, applied only in crop mode.

export function crop_to_display_quad(quad: Quad, sequence: Pick<Sequence, "width" | "height">, mode: EditMode): Quad {
  return mode === "crop" ? uv_to_source_quad(quad, sequence) : quad;
}

export function crop_to_stored_quad(quad: Quad, sequence: Pick<Sequence, "width" | "height">, mode: EditMode): Quad {
  return mode === "crop" ? source_quad_to_uv(quad, sequence) : quad;
}

// Through a surface

export function clip_display_target(
  sequence: Sequence,
  surfaces: readonly Surface[],
  selectedSurfaceIds: readonly string[],
): ProjectionTarget | null {
  const shows = (surface: Surface) => surface.sourceSequenceId === sequence.id;
  const selected = surfaces.find(
    (surface) =>
      surface.enabled && selectedSurfaceIds.includes(surface.id) && (shows(surface) || surface.sourceSequenceId === undefined),
  );
  const surface = selected ?? surfaces.find((candidate) => candidate.enabled && shows(candidate));
  return surface ? projection_target(surface, sequence) : null;
}

function map_between(quad: Quad, from: Quad, to: Quad): Quad | null {
  const out: Partial<Quad> = {};
  for (const corner of QUAD_CORNERS) {
    const uv = inverse_bilinear_quad_point(from, quad[corner], true);
    if (!uv) return null;
    out[corner] = bilinear_quad_point(to, uv.u, uv.v);
  }
  return out as Quad;
}

export function map_quad_through_target(quad: Quad, target: ProjectionTarget): Quad | null {
  return map_between(quad, target.sourceQuad, target.transform);
}

export function unmap_quad_through_target(quad: Quad, target: ProjectionTarget): Quad | null {
  return map_between(quad, target.transform, target.sourceQuad);
}

export function default_clip_quad(
  sequence: Sequence,
  clip: VisualClip,
  mediaItems: readonly MediaItem[],
  sequences: readonly Sequence[],
): Quad {
  switch (clip.type) {
    case "particle":
    case "text":
      return sequence_base_quad(sequence);
    case "sequence":
      return fit_clip_quad(sequence, sequences.find((candidate) => candidate.id === clip.sequenceId));
    default:
      return fit_clip_quad(sequence, mediaItems.find((item) => item.id === clip.mediaItemId));
  }
}

function find_layer_clip(sequence: Sequence, clipId: string): { layer: VideoLayer; clip: VisualClip } | null {
  for (const layer of sequence.videoLayers) {
    const clip = layer.clips.find((candidate) => candidate.id === clipId);
    if (clip) return { layer, clip };
  }
  return null;
}

export function resolve_edit_target(
  activeSequence: Sequence | undefined,
  surfaces: readonly Surface[],
  selection: Selection | null | undefined,
  mediaItems: readonly MediaItem[],
  sequences: readonly Sequence[],
  editMode: EditMode,
  outputs: readonly Output[],
  selectedSurfaceIds: readonly string[],
): EditTarget | null {
  if (!selection) return null;
  switch (selection.type) {
    case "projectionTarget": {
      const surface = surfaces.find((candidate) => candidate.id === selection.id);
      if (!surface) return null;
      if (editMode === "crop") {
        const source = sequences.find((s) => s.id === surface.sourceSequenceId) ?? activeSequence ?? { width: 1920, height: 1080 };
        return {
          selection,
          transform: surface.sourceUv,
          displayTransform: uv_to_source_quad(surface.sourceUv, source),
          baseTransform: unit_quad(),
          baseDisplayTransform: sequence_base_quad(source),
        };
      }
      return { selection, transform: surface.outputTransform, baseTransform: rect_to_quad(quad_bounds(surface.outputTransform)) };
    }
    case "output": {
      const output = outputs.find((candidate) => candidate.id === selection.id);
      if (!output) return null;
      return { selection, transform: output.transform, baseTransform: rect_to_quad(quad_bounds(output.transform)) };
    }
    case "videoLayer": {
      const layer = activeSequence?.videoLayers.find((candidate) => candidate.id === selection.id);
      if (!activeSequence || !layer) return null;
      return {
        selection,
        transform: layer.transform,
        baseTransform: sequence_base_quad(activeSequence),
        displayTransform: compose_layer_display_quad(activeSequence, layer.transform),
        baseDisplayTransform: activeSequence.transform,
      };
    }
    case "visualClip": {
      if (!activeSequence) return null;
      const found = find_layer_clip(activeSequence, selection.id);
      if (!found) return null;
      return clip_edit_target(activeSequence, found.layer, found.clip, selection, surfaces, mediaItems, sequences, selectedSurfaceIds);
    }
    default:
      return null;
  }
}

function clip_edit_target(
  sequence: Sequence,
  layer: VideoLayer,
  clip: VisualClip,
  selection: Selection,
  surfaces: readonly Surface[],
  mediaItems: readonly MediaItem[],
  sequences: readonly Sequence[],
  selectedSurfaceIds: readonly string[],
): EditTarget {
  const base = default_clip_quad(sequence, clip, mediaItems, sequences);
  const displayedBase = compose_layer_quad(sequence, layer, base);
  const displayedClip = compose_layer_quad(sequence, layer, clip.transform);
  const target = clip_display_target(sequence, surfaces, selectedSurfaceIds);
  const edit: EditTarget = {
    selection,
    transform: clip.transform,
    baseTransform: base,
    displayTransform: displayedClip,
    baseDisplayTransform: displayedBase,
  };
  if (!target) return edit;
  edit.displayTransform = map_quad_through_target(displayedClip, target) ?? displayedClip;
  edit.baseDisplayTransform = map_quad_through_target(displayedBase, target) ?? displayedBase;
  edit.displayTransformToStoredTransform = (displayed) => {
    const unmapped = unmap_quad_through_target(displayed, target) ?? displayedClip;
    return round_quad(offset_quad(clip.transform, unmapped, displayedClip));
  };
  return edit;
}

export function display_to_stored_quad(target: EditTarget, displayed: Quad): Quad {
  if (target.displayTransformToStoredTransform) return target.displayTransformToStoredTransform(displayed);
  if (target.displayTransform) return round_quad(offset_quad(target.transform, displayed, target.displayTransform));
  return displayed;
}

// Elementary edits

export function translate_quad(quad: Quad, offset: Point): Quad {
  return map_quad(quad, (p) => ({ x: round6(p.x + offset.x), y: round6(p.y + offset.y) }));
}

export interface Bounds {
  minX: number;
  maxX: number;
  minY: number;
  maxY: number;
}

function clamp_point(p: Point, bounds: Bounds): Point {
  return {
    x: round6(Math.min(bounds.maxX, Math.max(bounds.minX, p.x))),
    y: round6(Math.min(bounds.maxY, Math.max(bounds.minY, p.y))),
  };
}

export function move_quad_corners(quad: Quad, corners: readonly QuadCorner[], offset: Point, bounds: Bounds): Quad {
  return map_quad(quad, (p, corner) => (corners.includes(corner) ? clamp_point({ x: p.x + offset.x, y: p.y + offset.y }, bounds) : p));
}

export function clamp_quad(quad: Quad, bounds: Bounds): Quad {
  return map_quad(quad, (p) => clamp_point(p, bounds));
}

export function rotate_scale_quad(quad: Quad, pivot: Point, scale: number, angle: number): Quad {
  const cos = Math.cos(angle);
  const sin = Math.sin(angle);
  return map_quad(quad, (p) => {
    const dx = (p.x - pivot.x) * scale;
    const dy = (p.y - pivot.y) * scale;
    return { x: round6(pivot.x + dx * cos - dy * sin), y: round6(pivot.y + dx * sin + dy * cos) };
  });
}

export function quad_centroid(quad: Quad): Point {
  return {
    x: (quad.topLeft.x + quad.topRight.x + quad.bottomRight.x + quad.bottomLeft.x) / 4,
    y: (quad.topLeft.y + quad.topRight.y + quad.bottomRight.y + quad.bottomLeft.y) / 4,
  };
}

function distance(a: Point, b: Point): number {
  return Math.hypot(a.x - b.x, a.y - b.y);
}

export function quad_size(quad: Quad): { width: number; height: number } {
  return {
    width: (distance(quad.topLeft, quad.topRight) + distance(quad.bottomLeft, quad.bottomRight)) / 2,
    height: (distance(quad.topLeft, quad.bottomLeft) + distance(quad.topRight, quad.bottomRight)) / 2,
  };
}

export interface QuadAxes {
  xAxis: Point;
  yAxis: Point;
  determinant: number;
}

function midpoint(a: Point, b: Point): Point {
  return { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 };
}

export function quad_axes(quad: Quad): QuadAxes | null {
  const left = midpoint(quad.topLeft, quad.bottomLeft);
  const right = midpoint(quad.topRight, quad.bottomRight);
  const top = midpoint(quad.topLeft, quad.topRight);
  const bottom = midpoint(quad.bottomLeft, quad.bottomRight);
  const x = { x: right.x - left.x, y: right.y - left.y };
  const y = { x: bottom.x - top.x, y: bottom.y - top.y };
  const xLength = Math.hypot(x.x, x.y);
  const yLength = Math.hypot(y.x, y.y);
  if (xLength < 1e-6 || yLength < 1e-6) return null;
  const xAxis = { x: x.x / xLength, y: x.y / xLength };
  const yAxis = { x: y.x / yLength, y: y.y / yLength };
  const determinant = xAxis.x * yAxis.y - xAxis.y * yAxis.x;
  if (Math.abs(determinant) < 1e-6) return null;
  return { xAxis, yAxis, determinant };
}

export function to_axis_coordinates(v: Point, axes: QuadAxes): Point {
  const { xAxis, yAxis, determinant } = axes;
  return {
    x: (v.x * yAxis.y - v.y * yAxis.x) / determinant,
    y: (xAxis.x * v.y - xAxis.y * v.x) / determinant,
  };
}

export function scale_quad_along_axes(quad: Quad, pivot: Point, axes: QuadAxes, sx: number, sy: number): Quad {
  return map_quad(quad, (p) => {
    const c = to_axis_coordinates({ x: p.x - pivot.x, y: p.y - pivot.y }, axes);
    return {
      x: round6(pivot.x + axes.xAxis.x * c.x * sx + axes.yAxis.x * c.y * sy),
      y: round6(pivot.y + axes.xAxis.y * c.x * sx + axes.yAxis.y * c.y * sy),
    };
  });
}

export function quad_angle(quad: Quad): number {
  const axes = quad_axes(quad);
  if (axes) return Math.atan2(axes.xAxis.y, axes.xAxis.x);
  const top = { x: quad.topRight.x - quad.topLeft.x, y: quad.topRight.y - quad.topLeft.y };
  if (Math.hypot(top.x, top.y) > 1e-6) return Math.atan2(top.y, top.x);
  const bottom = { x: quad.bottomRight.x - quad.bottomLeft.x, y: quad.bottomRight.y - quad.bottomLeft.y };
  if (Math.hypot(bottom.x, bottom.y) > 1e-6) return Math.atan2(bottom.y, bottom.x);
  return 0;
}

const OPPOSITE: Record<QuadCorner, QuadCorner> = {
  topLeft: "bottomRight",
  topRight: "bottomLeft",
  bottomRight: "topLeft",
  bottomLeft: "topRight",
};

/** The opposite corner stays; dragging past it flips the rectangle. */
export function resize_rect_by_corner(rect: Rect, corner: QuadCorner, point: Point): Rect {
  const fixed = rect_to_quad(rect)[OPPOSITE[corner]];
  const left = Math.min(fixed.x, point.x);
  const right = Math.max(fixed.x, point.x);
  const top = Math.min(fixed.y, point.y);
  const bottom = Math.max(fixed.y, point.y);
  return {
    x: round6(left),
    y: round6(top),
    width: Math.max(0.01, round6(right - left)),
    height: Math.max(0.01, round6(bottom - top)),
  };
}

export function centre_quad_on_base(
  quad: Quad,
  base: Quad,
  selectionType: Selection["type"],
  sequence?: Pick<Sequence, "width" | "height">,
): Quad {
  const from = quad_centroid(quad);
  const to =
    selectionType === "projectionTarget" && sequence ? { x: sequence_aspect(sequence) / 2, y: 0.5 } : quad_centroid(base);
  return translate_quad(quad, { x: to.x - from.x, y: to.y - from.y });
}

export function reset_quad_rotation_or_scale(
  quad: Quad,
  base: Quad,
  kind: "rotate" | "scale",
  pivot: Point = quad_centroid(quad),
): Quad {
  if (kind === "scale") {
    const axes = quad_axes(quad);
    const size = quad_size(quad);
    if (axes && size.width > 1e-6 && size.height > 1e-6) {
      const target = quad_size(base);
      return scale_quad_along_axes(quad, pivot, axes, target.width / size.width, target.height / size.height);
    }
    return rotate_scale_quad(quad, pivot, 1, 0);
  }
  return rotate_scale_quad(quad, pivot, 1, quad_angle(base) - quad_angle(quad));
}

/** Fixed at the first time a surface's reset quad is needed. */
export function surface_reset_quad(cache: Map<string, Quad>, surface: Surface): Quad {
  const cached = cache.get(surface.id);
  if (cached) return cached;
  const quad = rect_to_quad(quad_bounds(surface.outputTransform));
  cache.set(surface.id, quad);
  return quad;
}

/**
 * A rotate or resize handle 32 screen pixels beyond its corner, away from the
 * centroid. The direction is a unit vector whatever the quad's size: quads
 * are in canvas units, mostly under one, and a direction left unnormalised
 * would put the handle under its corner's own handle.
 */
export function transform_handle_position(quad: Quad, corner: QuadCorner, viewScale: number): Point {
  const c = quad_centroid(quad);
  const p = quad[corner];
  const d = { x: p.x - c.x, y: p.y - c.y };
  const length = Math.max(1e-9, Math.hypot(d.x, d.y));
  const reach = 32 / Math.max(0.01, viewScale);
  return { x: p.x + (d.x / length) * reach, y: p.y + (d.y / length) * reach };
}

export function fine_drag_point(start: Point, pointer: Point, fine: boolean): Point {
  const factor = fine ? 1 / 3 : 1;
  return { x: start.x + (pointer.x - start.x) * factor, y: start.y + (pointer.y - start.y) * factor };
}

export type DragMode = "rotate" | "scale" | "free";

interface Modifiers {
  ctrlKey?: boolean;
  metaKey?: boolean;
  altKey?: boolean;
}

export function drag_mode(event: Modifiers, remembered: Modifiers = {}): DragMode {
  if (event.ctrlKey || event.metaKey || remembered.ctrlKey || remembered.metaKey) return "rotate";
  if (event.altKey || remembered.altKey) return "scale";
  return "free";
}

export interface PressMemory {
  last: { target: string; button: number; time: number } | null;
}

export const DOUBLE_PRESS_MS = 360;

/** A double press clears the memory, so a third press starts anew. */
export function is_double_press(memory: PressMemory, target: string, button: number, now: number = performance.now()): boolean {
  const last = memory.last;
  if (last && last.target === target && last.button === button && now - last.time < DOUBLE_PRESS_MS) {
    memory.last = null;
    return true;
  }
  memory.last = { target, button, time: now };
  return false;
}

export function surfaces_to_edit(surfaces: readonly Surface[], selectedIds: readonly string[], surface: Surface): Surface[] {
  const ids = [...(selectedIds.length > 0 ? selectedIds : [surface.id]), surface.id];
  const unique = [...new Set(ids)];
  const found = unique.map((id) => surfaces.find((candidate) => candidate.id === id)).filter((s): s is Surface => !!s);
  return found.length > 0 ? found : [surface];
}

// Source-area (crop) edits

export interface CropEditEntry {
  targetId: string;
  transform: Quad;
  previousTransform: Quad;
}

type SingleCropPreview = (targetId: string, quad: Quad) => void;
type MultiCropPreview = (entries: { targetId: string; transform: Quad }[]) => void;
type SingleCropCommit = (targetId: string, quad: Quad, previous: Quad) => void;
type MultiCropCommit = (entries: CropEditEntry[]) => void;

function stored_entries(entries: readonly CropEditEntry[], sequence: Pick<Sequence, "width" | "height">, mode: EditMode): CropEditEntry[] {
  return entries.map((entry) => ({
    targetId: entry.targetId,
    transform: round_quad(crop_to_stored_quad(entry.transform, sequence, mode)),
    previousTransform: entry.previousTransform,
  }));
}

export function preview_crop_targets(
  entries: readonly CropEditEntry[],
  single: SingleCropPreview,
  multi: MultiCropPreview | undefined,
  sequence: Pick<Sequence, "width" | "height">,
  mode: EditMode,
): void {
  const stored = stored_entries(entries, sequence, mode);
  const first = stored[0];
  if (!first) return;
  if (multi) multi(stored.map(({ targetId, transform }) => ({ targetId, transform })));
  else single(first.targetId, first.transform);
}

export function commit_crop_targets(
  entries: readonly CropEditEntry[],
  single: SingleCropCommit,
  multi: MultiCropCommit | undefined,
  sequence: Pick<Sequence, "width" | "height">,
  mode: EditMode,
): void {
  const stored = stored_entries(entries, sequence, mode);
  const first = stored[0];
  if (!first) return;
  if (multi) multi(stored);
  else single(first.targetId, first.transform, first.previousTransform);
}

export function centre_surface_output(outputTransform: Quad, sequence: Pick<Sequence, "width" | "height">): Quad {
  return centre_quad_on_base(outputTransform, rect_to_quad(quad_bounds(outputTransform)), "projectionTarget", sequence);
}

export function centre_surface_uv(sourceUv: Quad, sequence: Pick<Sequence, "width" | "height">): Quad {
  const source = uv_to_source_quad(sourceUv, sequence);
  const centred = centre_quad_on_base(source, sequence_base_quad(sequence), "projectionTarget", sequence);
  return round_quad(source_quad_to_uv(centred, sequence));
}

export function reset_surface_uv_corners(
  sourceUv: Quad,
  corners: readonly QuadCorner[],
  sequence: Pick<Sequence, "width" | "height">,
): Quad {
  const unit = source_quad_to_uv(uv_to_source_quad(unit_quad(), sequence), sequence);
  return map_quad(sourceUv, (p, corner) => (corners.includes(corner) ? unit[corner] : p));
}

/** "Correct UV Distortion": the source area takes the shape of the placement quad. */
export function normalize_quad_to_bounds(outputTransform: Quad): Quad {
  const bounds = quad_bounds(outputTransform);
  const width = Math.max(bounds.width, 2 ** -52);
  const height = Math.max(bounds.height, 2 ** -52);
  return map_quad(outputTransform, (p) => ({ x: round6((p.x - bounds.x) / width), y: round6((p.y - bounds.y) / height) }));
}
