// The stage's edits as sessions: what a press takes (the quads as shown and
// how they go back to the store), what each pointer position makes of them
// (previewed through the store's preview actions), and the one commit at the
// release. Instant edits (resets, centring) commit at once. Free of React.
import type { Output, Sequence, Surface } from "../project/model";
import type { ListMode } from "../project/selection_actions";
import type { Selection } from "../project/selection";
import type { SelectionQuad, SelectionQuadEdit, TargetQuad, TargetQuadEdit } from "../project/quad_actions";
import { quads_bounds, rect_to_quad, sequence_aspect, type Point, type Quad, type QuadCorner } from "../project/geometry";
import {
  centre_quad_on_base,
  commit_crop_targets,
  crop_to_display_quad,
  display_to_stored_quad,
  fine_drag_point,
  move_quad_corners,
  preview_crop_targets,
  quad_centroid,
  reset_quad_rotation_or_scale,
  transform_handle_position,
  type Bounds,
  type CropEditEntry,
  type DragMode,
  type EditMode,
  type EditTarget,
} from "./quad_edit";
import {
  corner_rotate_scale,
  free_corner_offset,
  group_move,
  group_resize,
  group_rotate,
  handle_angle,
  output_corner_quad,
  rect_centre,
  resize_along_axes,
  resize_handle_scale,
  rotate_about_centroid,
  rotate_scale_about_centroid,
  snap_target_points,
  snap_threshold,
  snapped_offset,
  translate_clamped,
  type SnapContext,
} from "./stage_edits";

/** The store actions the stage edits through; each is optional, as the stage's hosts give what they have. */
export interface StageActions {
  select?(selection: Selection): void;
  clearSurfaceSelection?(): void;
  setSurfaceSelection?(id: string, mode?: ListMode): void;
  setOutputSelection?(id: string, mode?: ListMode): void;
  updateQuadTransform?(selection: Selection, quad: Quad, startQuad?: Quad): void;
  updateQuadTransformPreview?(selection: Selection, quad: Quad): void;
  updateSurfaceSourceUv?(surfaceId: string, quad: Quad, startQuad: Quad): void;
  updateSurfaceSourceUvPreview?(surfaceId: string, quad: Quad): void;
  updateSurfaceSourceUvs?(entries: TargetQuadEdit[]): void;
  updateSurfaceSourceUvsPreview?(entries: TargetQuad[]): void;
  updateSurfaceOutputTransforms?(entries: TargetQuadEdit[]): void;
  updateSurfaceOutputTransformsPreview?(entries: TargetQuad[]): void;
  updateMultipleQuadTransforms?(entries: SelectionQuadEdit[]): void;
  updateMultipleQuadTransformsPreview?(entries: SelectionQuad[]): void;
  /** Puts a drag's start back without an undo entry (a drag the system cut short). */
  cancelDrag?(): void;
}

const STAGE_ACTION_NAMES = [
  "select",
  "clearSurfaceSelection",
  "setSurfaceSelection",
  "setOutputSelection",
  "updateQuadTransform",
  "updateQuadTransformPreview",
  "updateSurfaceSourceUv",
  "updateSurfaceSourceUvPreview",
  "updateSurfaceSourceUvs",
  "updateSurfaceSourceUvsPreview",
  "updateSurfaceOutputTransforms",
  "updateSurfaceOutputTransformsPreview",
  "updateMultipleQuadTransforms",
  "updateMultipleQuadTransformsPreview",
  "cancelDrag",
] as const satisfies readonly (keyof StageActions)[];

/** The stage's actions out of a store that has them (and many more). */
export function stage_actions_of(source: StageActions): StageActions {
  const picked: Record<string, unknown> = {};
  for (const name of STAGE_ACTION_NAMES) picked[name] = source[name];
  return picked as StageActions;
}

export interface SessionContext {
  actions: StageActions;
  /** The sequence the stage shows (in crop mode: the surface's source). */
  sequence: Sequence | null;
  surfaces: readonly Surface[];
  outputs: readonly Output[];
  mode: EditMode;
  clamp: Bounds;
  snapEnabled: boolean;
  viewScale: number;
}

/** What a session edits: the quads as shown at the press (primary first) and how results reach the store. */
export interface EditedQuads {
  quads: readonly Quad[];
  preview(result: readonly Quad[]): void;
  commit(result: readonly Quad[]): void;
}

export interface EditSession {
  /** The pointer in canvas units; fine (Shift) makes its movement count a third where the edit allows it. */
  update(pointer: Point, fine: boolean): void;
  /** Records the last previewed result as one undo entry; a session that never moved records nothing. */
  commit(): void;
}

function session(edited: EditedQuads, change: (pointer: Point, fine: boolean) => Quad[]): EditSession {
  let last: Quad[] | null = null;
  return {
    update(pointer, fine) {
      last = change(pointer, fine);
      edited.preview(last);
    },
    commit() {
      if (last) edited.commit(last);
    },
  };
}

const minus = (a: Point, b: Point): Point => ({ x: a.x - b.x, y: a.y - b.y });
const plus = (a: Point, b: Point): Point => ({ x: a.x + b.x, y: a.y + b.y });

/** Snapping of the given surfaces against outputs and the other enabled surfaces; none when switched off. */
export function surface_snap(ctx: SessionContext, moving: readonly string[]): SnapContext | null {
  if (!ctx.snapEnabled) return null;
  return { targets: snap_target_points(ctx.surfaces, ctx.outputs, new Set(moving)), threshold: snap_threshold(ctx.viewScale) };
}

// What a session edits

export function displayed_quad(target: EditTarget): Quad {
  return target.displayTransform ?? target.transform;
}

export function target_quads(ctx: SessionContext, target: EditTarget): EditedQuads {
  const { actions } = ctx;
  const stored = (result: readonly Quad[]) => display_to_stored_quad(target, result[0]!);
  return {
    quads: [displayed_quad(target)],
    preview: (result) => actions.updateQuadTransformPreview?.(target.selection, stored(result)),
    commit: (result) => actions.updateQuadTransform?.(target.selection, stored(result), target.transform),
  };
}

/** The source areas of the edited surfaces, shown in sequence units. */
export function crop_quads(ctx: SessionContext, surfaces: readonly Surface[]): EditedQuads {
  const { actions, sequence, mode } = ctx;
  const units = sequence ?? { width: 1, height: 1 };
  const entries = (result: readonly Quad[]): CropEditEntry[] =>
    surfaces.map((surface, i) => ({ targetId: surface.id, transform: result[i]!, previousTransform: surface.sourceUv }));
  return {
    quads: surfaces.map((surface) => crop_to_display_quad(surface.sourceUv, units, mode)),
    preview: (result) =>
      preview_crop_targets(entries(result), (id, quad) => actions.updateSurfaceSourceUvPreview?.(id, quad), actions.updateSurfaceSourceUvsPreview, units, mode),
    commit: (result) =>
      commit_crop_targets(entries(result), (id, quad, previous) => actions.updateSurfaceSourceUv?.(id, quad, previous), actions.updateSurfaceSourceUvs, units, mode),
  };
}

export function placement_quads(ctx: SessionContext, surfaces: readonly Surface[]): EditedQuads {
  const { actions } = ctx;
  return {
    quads: surfaces.map((surface) => surface.outputTransform),
    preview: (result) => actions.updateSurfaceOutputTransformsPreview?.(surfaces.map((s, i) => ({ targetId: s.id, transform: result[i]! }))),
    commit: (result) =>
      actions.updateSurfaceOutputTransforms?.(surfaces.map((s, i) => ({ targetId: s.id, transform: result[i]!, previousTransform: s.outputTransform }))),
  };
}

export function group_quads(ctx: SessionContext, members: readonly EditTarget[]): EditedQuads {
  const { actions } = ctx;
  const stored = (result: readonly Quad[]) => members.map((m, i) => ({ selection: m.selection, transform: display_to_stored_quad(m, result[i]!) }));
  return {
    quads: members.map(displayed_quad),
    preview: (result) => actions.updateMultipleQuadTransformsPreview?.(stored(result)),
    commit: (result) => actions.updateMultipleQuadTransforms?.(stored(result).map((entry, i) => ({ ...entry, previousTransform: members[i]!.transform }))),
  };
}

// Drags

export interface CornerPress {
  corner: QuadCorner;
  moving: readonly QuadCorner[];
  mode: DragMode;
  /** The pointer at the press, canvas units. */
  press: Point;
  /** The target is an output: it stays a rectangle. */
  isOutput: boolean;
  /** The surface whose placement is dragged (snapping), when the target is one outside crop mode. */
  snappingSurfaceId: string | null;
}

/**
 * A corner drag. The pressed corner follows the pointer's movement (a press
 * beside the corner's centre does not make it jump); every edited quad moves
 * the same corners, or turns and stretches about its own centroid.
 */
export function corner_session(ctx: SessionContext, edited: EditedQuads, press: CornerPress): EditSession {
  const primary = edited.quads[0]!;
  const snap = press.snappingSurfaceId ? surface_snap(ctx, [press.snappingSurfaceId]) : null;
  return session(edited, (pointer, fine) => {
    const moved = fine_drag_point(press.press, pointer, fine);
    const reach = plus(primary[press.corner], minus(moved, press.press));
    if (press.mode === "free") {
      if (press.isOutput) return [output_corner_quad(primary, press.corner, reach, ctx.clamp)];
      const offset = free_corner_offset({ quad: primary, corner: press.corner, moving: press.moving }, reach, ctx.clamp, snap);
      return edited.quads.map((quad) => move_quad_corners(quad, press.moving, offset, ctx.clamp));
    }
    const change = corner_rotate_scale(primary, press.corner, reach);
    return edited.quads.map((quad) => rotate_scale_about_centroid(quad, press.mode as "rotate" | "scale", change, ctx.clamp));
  });
}

/** The quads translated by the pointer's movement; snapping surfaces bring their corners along. */
export function move_session(ctx: SessionContext, edited: EditedQuads, press: Point, snappingSurfaceIds: readonly string[]): EditSession {
  const snap = snappingSurfaceIds.length > 0 ? surface_snap(ctx, snappingSurfaceIds) : null;
  const moving = snap ? edited.quads.flatMap((quad) => [quad.topLeft, quad.topRight, quad.bottomRight, quad.bottomLeft]) : [];
  return session(edited, (pointer) => {
    const offset = snapped_offset(moving, minus(pointer, press), snap);
    return edited.quads.map((quad) => translate_clamped(quad, offset, ctx.clamp));
  });
}

export type TransformHandle = "rotate" | "resize";

export const HANDLE_CORNER: Record<TransformHandle, QuadCorner> = { rotate: "topRight", resize: "bottomRight" };

export function handle_position(quad: Quad, handle: TransformHandle, viewScale: number): Point {
  return transform_handle_position(quad, HANDLE_CORNER[handle], viewScale);
}

/** The rotate handle turns every quad about its own centroid; the resize handle stretches each along its own axes. */
export function handle_session(ctx: SessionContext, edited: EditedQuads, handle: TransformHandle, press: Point): EditSession {
  const primary = edited.quads[0]!;
  const start = handle_position(primary, handle, ctx.viewScale);
  return session(edited, (pointer, fine) => {
    const moved = plus(start, minus(fine_drag_point(press, pointer, fine), press));
    if (handle === "rotate") {
      const angle = handle_angle(quad_centroid(primary), start, moved);
      return edited.quads.map((quad) => rotate_about_centroid(quad, angle, ctx.clamp));
    }
    const scale = resize_handle_scale(primary, primary.topLeft, start, moved);
    return scale ? edited.quads.map((quad) => resize_along_axes(quad, scale, ctx.clamp)) : [...edited.quads];
  });
}

export type GroupHandle = "move" | TransformHandle;

export function group_box_quad(quads: readonly Quad[]): Quad {
  return rect_to_quad(quads_bounds(quads));
}

/** Groups move, turn and stretch about the centre of their box, without clamping or fine mode. */
export function group_session(ctx: SessionContext, edited: EditedQuads, handle: GroupHandle, press: Point, snappingSurfaceIds: readonly string[]): EditSession {
  const box = quads_bounds(edited.quads);
  const centre = rect_centre(box);
  if (handle === "move") {
    const snap = snappingSurfaceIds.length > 0 ? surface_snap(ctx, snappingSurfaceIds) : null;
    const moving = snap ? edited.quads.flatMap((quad) => [quad.topLeft, quad.topRight, quad.bottomRight, quad.bottomLeft]) : [];
    return session(edited, (pointer) => group_move(edited.quads, snapped_offset(moving, minus(pointer, press), snap)));
  }
  const start = handle_position(rect_to_quad(box), handle, ctx.viewScale);
  return session(edited, (pointer) => {
    const at = plus(start, minus(pointer, press));
    return handle === "rotate" ? group_rotate(edited.quads, centre, start, at) : group_resize(edited.quads, centre, start, at);
  });
}

/** Several selected surfaces: each moves the corners selected for it by the same snapped offset. */
export function surface_corners_session(ctx: SessionContext, surfaces: readonly Surface[], corners: Readonly<Record<string, readonly QuadCorner[]>>, press: Point): EditSession {
  const edited = placement_quads(ctx, surfaces);
  const snap = surface_snap(ctx, surfaces.map((surface) => surface.id));
  const moving = surfaces.flatMap((surface) => (corners[surface.id] ?? []).map((corner) => surface.outputTransform[corner]));
  return session(edited, (pointer) => {
    const offset = snapped_offset(moving, minus(pointer, press), snap);
    return surfaces.map((surface) => move_quad_corners(surface.outputTransform, corners[surface.id] ?? [], offset, ctx.clamp));
  });
}

// Instant edits

/** A corner reset: an output takes its whole base rectangle, anything else the listed corners of its base. */
export function reset_corners(edited: EditedQuads, base: Quad, corners: readonly QuadCorner[], isOutput: boolean): void {
  if (isOutput) {
    edited.commit([base]);
    return;
  }
  edited.commit(edited.quads.map((quad) => corners.reduce((reset, corner) => ({ ...reset, [corner]: base[corner] }), quad)));
}

/** A double press on the move area: every quad's centroid onto the base's (a surface's: the sequence centre). */
export function centre_quads(ctx: SessionContext, edited: EditedQuads, base: Quad, selectionType: Selection["type"]): void {
  edited.commit(edited.quads.map((quad) => centre_quad_on_base(quad, base, selectionType, ctx.sequence ?? undefined)));
}

/** A double press on a handle: the base's angle back (rotate), or its size along the quad's axes (resize). */
export function reset_handle(edited: EditedQuads, base: Quad, handle: TransformHandle): void {
  edited.commit(
    edited.quads.map((quad) =>
      handle === "rotate" ? reset_quad_rotation_or_scale(quad, base, "rotate") : reset_quad_rotation_or_scale(quad, base, "scale", quad.topLeft),
    ),
  );
}

/** A double press on a surface group: every member by the step from the group's centre to the sequence's. */
export function centre_group(ctx: SessionContext, edited: EditedQuads): void {
  if (!ctx.sequence) return;
  const centre = rect_centre(quads_bounds(edited.quads));
  edited.commit(group_move(edited.quads, { x: sequence_aspect(ctx.sequence) / 2 - centre.x, y: 0.5 - centre.y }));
}
