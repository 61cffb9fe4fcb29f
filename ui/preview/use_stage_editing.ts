// The stage's editing state and its presses: the edit target or group of the
// selection, the corner selections, the marquee, and every handle's press,
// which starts a session (stage_sessions) followed to its release.
import { useCallback, useEffect, useMemo, useRef, useState, type MouseEvent as ReactMouseEvent, type PointerEvent as ReactPointerEvent, type RefObject } from "react";
import type { MediaItem, Output, Sequence, Surface } from "../project/model";
import type { Selection } from "../project/selection";
import { list_mode } from "../project/selection_actions";
import { unapply_view, type Point, type Quad, type QuadCorner, type Rect, type ViewTransform } from "../project/geometry";
import {
  crop_to_display_quad,
  drag_mode,
  is_double_press,
  resolve_edit_target,
  surface_reset_quad,
  surfaces_to_edit,
  type Bounds,
  type EditMode,
  type EditTarget,
  type PressMemory,
} from "./quad_edit";
import { follow_stage_drag } from "./stage_drag";
import { corner_drag_mode } from "./stage_edits";
import {
  combine_corner_selection,
  combine_surface_corners,
  corners_in_marquee,
  is_click_marquee,
  marquee_rect,
  toggle_corner,
  type SurfaceCorners,
} from "./stage_marquee";
import {
  centre_group,
  centre_quads,
  corner_session,
  crop_quads,
  displayed_quad,
  group_quads,
  group_session,
  handle_session,
  move_session,
  reset_corners,
  reset_handle,
  surface_corners_session,
  target_quads,
  type EditSession,
  type EditedQuads,
  type GroupHandle,
  type SessionContext,
  type StageActions,
  type TransformHandle,
} from "./stage_sessions";

export type SurfaceContextMenu = (event: ReactMouseEvent, surfaceId: string, corners?: QuadCorner[] | null, reset?: () => void) => void;

export interface StageEditingInputs {
  element: RefObject<HTMLDivElement | null>;
  view: ViewTransform;
  setView(update: (view: ViewTransform) => ViewTransform): void;
  sequence: Sequence | null;
  sequences: readonly Sequence[];
  surfaces: readonly Surface[];
  outputs: readonly Output[];
  mediaItems: readonly MediaItem[];
  selection: Selection;
  selectedSurfaceIds: readonly string[];
  selectedOutputIds: readonly string[];
  selectedLayerIds: readonly string[];
  showEditingControls: boolean;
  snapEnabled: boolean;
  mode: EditMode;
  clamp: Bounds;
  actions: StageActions;
  onSurfaceContextMenu?: SurfaceContextMenu;
  onSurfaceTransformReset?: (surfaceIds: string[]) => void;
}

export type GroupKind = "projectionTarget" | "output" | "visualClip" | "videoLayer";

export interface StageGroup {
  kind: GroupKind;
  members: EditTarget[];
}

interface Modifiers {
  alt: boolean;
  ctrl: boolean;
  shift: boolean;
}

const NO_MODIFIERS: Modifiers = { alt: false, ctrl: false, shift: false };

function modifiers_of(event: { altKey: boolean; ctrlKey: boolean; metaKey: boolean; shiftKey: boolean }): Modifiers {
  return { alt: event.altKey, ctrl: event.ctrlKey || event.metaKey, shift: event.shiftKey };
}

/** Several selected surfaces, outputs, clips or layers edit together; checked in this order. */
export function stage_group(inputs: Pick<StageEditingInputs, "selection" | "selectedSurfaceIds" | "selectedOutputIds" | "selectedLayerIds" | "sequence" | "mode">, resolve: (selection: Selection) => EditTarget | null): StageGroup | null {
  const { selection, sequence } = inputs;
  const members = (type: GroupKind, ids: readonly string[]): StageGroup | null => {
    const found = ids.map((id) => resolve({ type, id })).filter((target): target is EditTarget => target !== null);
    return found.length > 1 ? { kind: type, members: found } : null;
  };
  if (selection.type === "projectionTarget" && inputs.mode !== "crop" && inputs.selectedSurfaceIds.length > 1) return members("projectionTarget", inputs.selectedSurfaceIds);
  if (selection.type === "output" && inputs.selectedOutputIds.length > 1) return members("output", inputs.selectedOutputIds);
  if (selection.type === "visualClip" && sequence) {
    const ids = sequence.videoLayers.flatMap((layer) => layer.clips.filter((clip) => clip.selected && clip.transform).map((clip) => clip.id));
    return members("visualClip", ids);
  }
  if (selection.type === "videoLayer" && inputs.selectedLayerIds.length > 1) return members("videoLayer", inputs.selectedLayerIds);
  return null;
}

export function useStageEditing(inputs: StageEditingInputs) {
  const { element, view, sequence, surfaces, outputs, selection, mode, actions } = inputs;
  const viewRef = useRef(view);
  viewRef.current = view;
  const modifiers = useRef<Modifiers>(NO_MODIFIERS);
  const presses = useRef<PressMemory>({ last: null });
  const resetQuads = useRef(new Map<string, Quad>());
  const abortDrag = useRef<(() => void) | null>(null);
  const [cornerSelection, setCornerSelection] = useState<{ ownerKey: string; pointKeys: QuadCorner[] }>({ ownerKey: "", pointKeys: [] });
  const [surfaceCorners, setSurfaceCorners] = useState<SurfaceCorners>({});
  const [marquee, setMarquee] = useState<Rect | null>(null);

  // Modifiers held on the keyboard count with a press's own; leaving the window forgets them.
  useEffect(() => {
    const key = (event: KeyboardEvent) => {
      modifiers.current = modifiers_of(event);
    };
    const blur = () => {
      modifiers.current = NO_MODIFIERS;
    };
    document.addEventListener("keydown", key);
    document.addEventListener("keyup", key);
    window.addEventListener("blur", blur);
    return () => {
      document.removeEventListener("keydown", key);
      document.removeEventListener("keyup", key);
      window.removeEventListener("blur", blur);
    };
  }, []);
  // A stage that goes away mid-drag takes the drag with it.
  useEffect(() => () => abortDrag.current?.(), []);

  const resolve = useCallback(
    (target: Selection) =>
      resolve_edit_target(sequence ?? undefined, surfaces, target, inputs.mediaItems, inputs.sequences, mode, outputs, inputs.selectedSurfaceIds),
    [sequence, surfaces, inputs.mediaItems, inputs.sequences, mode, outputs, inputs.selectedSurfaceIds],
  );
  const group = useMemo(
    () => stage_group(inputs, resolve),
    [inputs.selection, inputs.selectedSurfaceIds, inputs.selectedOutputIds, inputs.selectedLayerIds, inputs.sequence, inputs.mode, resolve],
  );
  const target = useMemo(() => (inputs.showEditingControls && !group ? resolve(selection) : null), [inputs.showEditingControls, group, resolve, selection]);
  const surface = target?.selection.type === "projectionTarget" ? surfaces.find((s) => s.id === target.selection.id) ?? null : null;
  const isOutput = target?.selection.type === "output";
  const ownerKey = target ? `${target.selection.type}:${target.selection.id}:${mode}` : "";
  const selectedCorners = cornerSelection.ownerKey === ownerKey ? cornerSelection.pointKeys : [];
  const cropSurfaces = useMemo(() => (mode === "crop" && surface ? surfaces_to_edit(surfaces, inputs.selectedSurfaceIds, surface) : null), [mode, surface, surfaces, inputs.selectedSurfaceIds]);
  const groupSurfaces = useMemo(
    () => (group?.kind === "projectionTarget" ? group.members.map((m) => surfaces.find((s) => s.id === m.selection.id)).filter((s): s is Surface => !!s) : []),
    [group, surfaces],
  );
  const shownSurfaceCorners = useMemo(() => {
    const shown: Record<string, QuadCorner[]> = {};
    for (const s of groupSurfaces) if (surfaceCorners[s.id]?.length) shown[s.id] = [...surfaceCorners[s.id]!];
    return shown;
  }, [groupSurfaces, surfaceCorners]);

  /** The reset quad as shown: a placed surface keeps the rectangle it had when first needed. */
  const base = useMemo(() => {
    if (!target) return null;
    if (surface && mode !== "crop") return surface_reset_quad(resetQuads.current, surface);
    return target.baseDisplayTransform ?? target.baseTransform;
  }, [target, surface, mode]);

  const context = (): SessionContext => ({
    actions,
    sequence,
    surfaces,
    outputs,
    mode,
    clamp: inputs.clamp,
    snapEnabled: inputs.snapEnabled,
    viewScale: viewRef.current.scale,
  });
  const edited_target = (ctx: SessionContext): EditedQuads | null => {
    if (!target) return null;
    return cropSurfaces ? crop_quads(ctx, cropSurfaces) : target_quads(ctx, target);
  };
  const surface_ids = () => (cropSurfaces ?? (surface ? [surface] : [])).map((s) => s.id);
  const reported = () => {
    if (surface) inputs.onSurfaceTransformReset?.(surface_ids());
  };

  const canvas_point = (event: { clientX: number; clientY: number }): Point => unapply_view(screen_point(event), viewRef.current);
  const screen_point = (event: { clientX: number; clientY: number }): Point => {
    const box = element.current?.getBoundingClientRect();
    return { x: event.clientX - (box?.left ?? 0), y: event.clientY - (box?.top ?? 0) };
  };

  const follow = (event: ReactPointerEvent, session: EditSession, fine: boolean) => {
    const stage = element.current;
    if (!stage) return;
    abortDrag.current?.();
    let moved = false;
    abortDrag.current = follow_stage_drag(stage, event.pointerId, {
      move(e) {
        moved = true;
        session.update(canvas_point(e), fine);
      },
      end() {
        abortDrag.current = null;
        modifiers.current = NO_MODIFIERS;
        if (moved) session.commit();
      },
      cancel() {
        abortDrag.current = null;
        modifiers.current = NO_MODIFIERS;
        if (moved) actions.cancelDrag?.();
      },
    });
  };

  const press = (event: ReactPointerEvent): boolean => {
    if (event.button !== 0) return false;
    event.stopPropagation();
    event.preventDefault();
    modifiers.current = modifiers_of(event);
    return true;
  };

  const cornerDown = (event: ReactPointerEvent, corner: QuadCorner) => {
    if (!target || !press(event)) return;
    // Pressing a corner makes its item the store's selection and focus again
    // (the inspector may show another); a crop edits the source, not the item.
    if (mode !== "crop") actions.select?.(target.selection);
    if (modifiers.current.ctrl) {
      setCornerSelection({ ownerKey, pointKeys: toggle_corner(selectedCorners, corner) });
      return;
    }
    const ctx = context();
    const edited = edited_target(ctx)!;
    if (is_double_press(presses.current, `corner:${ownerKey}:${corner}`, event.button)) {
      reset_corners(edited, base!, [corner], isOutput);
      reported();
      return;
    }
    const moving = selectedCorners.includes(corner) ? selectedCorners : [corner];
    const dragMode = corner_drag_mode(moving.length, isOutput, drag_mode(event.nativeEvent, { ctrlKey: modifiers.current.ctrl, altKey: modifiers.current.alt }));
    const snapping = surface && mode !== "crop" ? surface.id : null;
    follow(event, corner_session(ctx, edited, { corner, moving, mode: dragMode, press: canvas_point(event), isOutput, snappingSurfaceId: snapping }), modifiers.current.shift);
  };

  const moveDown = (event: ReactPointerEvent) => {
    if (!target || !press(event)) return;
    setCornerSelection({ ownerKey, pointKeys: [] });
    const ctx = context();
    const edited = edited_target(ctx)!;
    if (is_double_press(presses.current, `move:${ownerKey}`, event.button) || event.detail >= 2) {
      centre_quads(ctx, edited, base!, target.selection.type);
      reported();
      return;
    }
    follow(event, move_session(ctx, edited, canvas_point(event), surface && mode !== "crop" ? [surface.id] : []), false);
  };

  const handleDown = (event: ReactPointerEvent, handle: TransformHandle) => {
    if (!target || !press(event)) return;
    const ctx = context();
    const edited = edited_target(ctx)!;
    if (is_double_press(presses.current, `${handle}:${ownerKey}`, event.button)) {
      reset_handle(edited, base!, handle);
      reported();
      return;
    }
    follow(event, handle_session(ctx, edited, handle, canvas_point(event)), modifiers.current.shift);
  };

  const groupDown = (event: ReactPointerEvent, handle: GroupHandle) => {
    if (!group || !press(event)) return;
    const ctx = context();
    const edited = group_quads(ctx, group.members);
    const surfaceGroup = group.kind === "projectionTarget";
    if (handle === "move" && surfaceGroup && is_double_press(presses.current, `group:${group.members.map((m) => m.selection.id).join(",")}`, event.button)) {
      centre_group(ctx, edited);
      inputs.onSurfaceTransformReset?.(group.members.map((m) => m.selection.id));
      return;
    }
    follow(event, group_session(ctx, edited, handle, canvas_point(event), surfaceGroup ? group.members.map((m) => m.selection.id) : []), false);
  };

  const surfaceCornerDown = (event: ReactPointerEvent, surfaceId: string, corner: QuadCorner) => {
    if (!press(event)) return;
    const current = shownSurfaceCorners[surfaceId] ?? [];
    if (modifiers.current.ctrl) {
      const toggled = { ...shownSurfaceCorners, [surfaceId]: toggle_corner(current, corner) };
      if (toggled[surfaceId]!.length === 0) delete toggled[surfaceId];
      setSurfaceCorners(toggled);
      return;
    }
    const corners = current.includes(corner) ? shownSurfaceCorners : { [surfaceId]: [corner] };
    setSurfaceCorners(corners);
    follow(event, surface_corners_session(context(), groupSurfaces, corners, canvas_point(event)), false);
  };

  const baseDoubleClick = () => {
    if (!target || !base) return;
    const edited = edited_target(context())!;
    edited.commit(edited.quads.map(() => base));
    reported();
  };

  const startMarquee = (event: ReactPointerEvent) => {
    const stage = element.current;
    if (!stage) return;
    abortDrag.current?.();
    const from = screen_point(event);
    setMarquee(marquee_rect(from, from));
    abortDrag.current = follow_stage_drag(stage, event.pointerId, {
      move(e) {
        setMarquee(marquee_rect(from, screen_point(e)));
      },
      end(e) {
        abortDrag.current = null;
        setMarquee(null);
        const rect = marquee_rect(from, screen_point(e));
        const held = { shift: e.shiftKey || modifiers.current.shift, alt: e.altKey || modifiers.current.alt };
        modifiers.current = NO_MODIFIERS;
        if (is_click_marquee(rect)) {
          actions.clearSurfaceSelection?.();
          return;
        }
        if (groupSurfaces.length > 0) {
          const hits: Record<string, QuadCorner[]> = {};
          for (const s of groupSurfaces) hits[s.id] = corners_in_marquee(s.outputTransform, viewRef.current, rect);
          setSurfaceCorners(combine_surface_corners(shownSurfaceCorners, hits, held));
        } else if (target) {
          const hit = corners_in_marquee(displayed_quad(target), viewRef.current, rect);
          setCornerSelection({ ownerKey, pointKeys: combine_corner_selection(selectedCorners, hit, held) });
        }
      },
      cancel() {
        abortDrag.current = null;
        modifiers.current = NO_MODIFIERS;
        setMarquee(null);
      },
    });
  };

  const startPan = (event: ReactPointerEvent) => {
    const stage = element.current;
    if (!stage) return;
    abortDrag.current?.();
    let last = { x: event.clientX, y: event.clientY };
    const follow_to = (e: PointerEvent) => {
      const dx = e.clientX - last.x;
      const dy = e.clientY - last.y;
      last = { x: e.clientX, y: e.clientY };
      inputs.setView((v) => ({ x: v.x + dx, y: v.y + dy, scale: v.scale }));
    };
    abortDrag.current = follow_stage_drag(stage, event.pointerId, {
      move: follow_to,
      end: () => {
        abortDrag.current = null;
      },
      cancel: () => {
        abortDrag.current = null;
      },
    }, false);
  };

  /** A press on the stage, the SVG root or the sequence fill. */
  const backgroundDown = (event: ReactPointerEvent, onSvgRoot: boolean) => {
    const focused = document.activeElement;
    if (focused instanceof HTMLElement && focused.matches("input, textarea, select, button")) focused.blur();
    if (event.button === 1 || event.button === 2) {
      event.preventDefault();
      startPan(event);
      return;
    }
    if (event.button !== 0) return;
    const severalSurfaces = groupSurfaces.length > 0;
    const plain = !event.shiftKey && !event.ctrlKey && !event.metaKey && !event.altKey;
    const marqueeHere = onSvgRoot && (target !== null || severalSurfaces);
    if (plain && !marqueeHere) actions.clearSurfaceSelection?.();
    if (marqueeHere) {
      event.preventDefault();
      modifiers.current = modifiers_of(event);
      startMarquee(event);
    }
  };

  const outputGuideClick = (event: ReactMouseEvent, id: string) => {
    if (actions.setOutputSelection) actions.setOutputSelection(id, list_mode(event));
    else actions.select?.({ type: "output", id });
  };
  const surfaceGuideClick = (event: ReactMouseEvent, id: string) => {
    setCornerSelection({ ownerKey, pointKeys: [] });
    if (actions.setSurfaceSelection) actions.setSurfaceSelection(id, list_mode(event));
    else actions.select?.({ type: "projectionTarget", id });
  };

  const surfaceGuideContextMenu = (event: ReactMouseEvent, id: string) => {
    if (!inputs.onSurfaceContextMenu) return;
    event.preventDefault();
    inputs.onSurfaceContextMenu(event, id);
  };

  /** The corner's own menu: the pressed corner, or every selected one when it is among them, with their reset. */
  const cornerContextMenu = (event: ReactMouseEvent, corner: QuadCorner) => {
    if (!surface || !inputs.onSurfaceContextMenu) return;
    event.preventDefault();
    const corners = selectedCorners.includes(corner) ? selectedCorners : [corner];
    const ctx = context();
    inputs.onSurfaceContextMenu(event, surface.id, [...corners], () => {
      reset_corners(edited_target(ctx)!, base!, corners, false);
      reported();
    });
  };
  const moveContextMenu = (event: ReactMouseEvent) => {
    if (!surface || !target || !inputs.onSurfaceContextMenu) return;
    event.preventDefault();
    const corners = selectedCorners.length > 0 ? [...selectedCorners] : null;
    const ctx = context();
    inputs.onSurfaceContextMenu(event, surface.id, corners, () => {
      const edited = edited_target(ctx)!;
      if (corners) reset_corners(edited, base!, corners, false);
      else centre_quads(ctx, edited, base!, target.selection.type);
      reported();
    });
  };

  const cropOrigin = mode === "crop" && surface && sequence ? crop_to_display_quad(surface.sourceUv, sequence, mode) : null;

  return {
    group,
    target,
    isOutput,
    targetQuad: target ? displayed_quad(target) : null,
    base,
    cropOrigin,
    selectedCorners,
    groupSurfaces,
    surfaceCorners: shownSurfaceCorners,
    marquee,
    cornerDown,
    moveDown,
    handleDown,
    groupDown,
    surfaceCornerDown,
    baseDoubleClick,
    backgroundDown,
    outputGuideClick,
    surfaceGuideClick,
    surfaceGuideContextMenu,
    cornerContextMenu,
    moveContextMenu,
  };
}

export type StageEditing = ReturnType<typeof useStageEditing>;
