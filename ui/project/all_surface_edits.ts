// The timeline callbacks used while the all-surface timeline is shown: edits
// of composite clips become surface offsets and source in and out points.
import { composite_layer_to_surface_index, split_composite_id, type AllSurfaceOverride, type AllSurfaceOverrides } from "./all_surface";
import type { ListMode } from "./selection_actions";
import { round2 } from "./numbers";
import { sequence_in_point, sequence_range_duration } from "./sequence_ranges";
import type { ProjectStore } from "./store";

export interface OverrideAccess {
  get(): AllSurfaceOverrides;
  set(overrides: AllSurfaceOverrides): void;
}

function without(overrides: AllSurfaceOverrides, surfaceId: string): AllSurfaceOverrides {
  const next = { ...overrides };
  delete next[surfaceId];
  return next;
}

export function all_surface_timeline_edits(store: ProjectStore, overrides: OverrideAccess) {
  const resolve = (id: string) => {
    const split = split_composite_id(id);
    const project = store.getState().project;
    if (!split || !project.surfaces.some((surface) => surface.id === split.surfaceId)) return { id, surfaceId: undefined, sequence: undefined };
    const sequence = project.sequences.find((s) => s.id === split.sourceId);
    return { id: split.sourceId, surfaceId: split.surfaceId, sequence };
  };
  const map_layer = (layerId: string | undefined) => (layerId === undefined ? undefined : resolve(layerId).id);
  const set_override = (surfaceId: string, value: AllSurfaceOverride) => overrides.set({ ...overrides.get(), [surfaceId]: value });
  const drop_override = (surfaceId: string) => overrides.set(without(overrides.get(), surfaceId));
  const is_surface = (id: string) => store.getState().project.surfaces.some((surface) => surface.id === id);

  const select_through_surface = (type: "visualClip" | "audioClip" | "audioLayer", id: string) => {
    const target = resolve(id);
    if (target.surfaceId !== undefined) store.setSurfaceSelection(target.surfaceId, "single");
    if (type === "visualClip" && target.sequence) store.select({ type: "sequence", id: target.id });
    else store.select({ type, id: target.id });
  };

  return {
    moveClip(clipId: string, start: number, startAtDragStart?: number, targetLayerId?: string, layerAtDragStart?: string) {
      const target = resolve(clipId);
      if (target.sequence && target.surfaceId !== undefined) {
        // A press without a move changes nothing, so it records nothing.
        const offset = Math.max(0, round2(start));
        const surface = store.getState().project.surfaces.find((s) => s.id === target.surfaceId);
        if (offset !== (surface?.timelineOffset ?? 0)) store.updateSurface(target.surfaceId, { timelineOffset: offset });
        drop_override(target.surfaceId);
        return;
      }
      store.moveClip(target.id, start, startAtDragStart, map_layer(targetLayerId), map_layer(layerAtDragStart));
    },
    moveClipPreview(clipId: string, start: number, targetLayerId?: string) {
      const target = resolve(clipId);
      if (target.sequence && target.surfaceId !== undefined) {
        const current = overrides.get()[target.surfaceId];
        set_override(target.surfaceId, {
          start,
          duration: current?.duration ?? sequence_range_duration(target.sequence),
          sourceIn: current?.sourceIn ?? sequence_in_point(target.sequence),
        });
        return;
      }
      store.moveClipPreview(target.id, start, map_layer(targetLayerId));
    },
    resizeClip(clipId: string, start: number, duration: number, sourceIn: number, ...atDragStart: [number, number, number]) {
      const target = resolve(clipId);
      if (target.sequence && target.surfaceId !== undefined) {
        // Only the edge that moved becomes a point (a press on a handle must
        // not freeze the source's range), and a trimmed start keeps the clip
        // where it was dragged to: one edit, one undo entry.
        const [, durationAt, sourceInAt] = atDragStart;
        const outPoint = round2(sourceIn + duration);
        store.trimSurfaceSource(target.surfaceId, target.id, {
          start,
          ...(round2(sourceIn) !== round2(sourceInAt) && { inPoint: sourceIn }),
          ...(outPoint !== round2(sourceInAt + durationAt) && { outPoint }),
        });
        drop_override(target.surfaceId);
        return;
      }
      store.resizeClip(target.id, start, duration, sourceIn, ...atDragStart);
    },
    resizeClipPreview(clipId: string, start: number, duration: number, sourceIn: number) {
      const target = resolve(clipId);
      if (target.sequence && target.surfaceId !== undefined) {
        set_override(target.surfaceId, { start, duration, sourceIn });
        return;
      }
      store.resizeClipPreview(target.id, start, duration, sourceIn);
    },
    moveClipToNewLayer(clipId: string, start: number, index: number, kind: "video" | "audio") {
      store.moveClipToNewLayer(resolve(clipId).id, start, index, kind);
    },
    setClipFade(clipId: string, fadeIn: number, fadeOut: number, fadeInAtDragStart: number, fadeOutAtDragStart: number) {
      store.setClipFade(resolve(clipId).id, fadeIn, fadeOut, fadeInAtDragStart, fadeOutAtDragStart);
    },
    setClipFadePreview(clipId: string, fadeIn: number, fadeOut: number) {
      store.setClipFadePreview(resolve(clipId).id, fadeIn, fadeOut);
    },
    moveVideoLayers(ids: readonly string[], index: number) {
      store.moveSurfaces(ids, composite_layer_to_surface_index(index, store.getState().project.surfaces.length));
    },
    selectVideoLayer(id: string, mode: ListMode = "single") {
      if (is_surface(id)) store.setSurfaceSelection(id, mode);
    },
    selectVideoClip: (id: string) => select_through_surface("visualClip", id),
    selectAudioClip: (id: string) => select_through_surface("audioClip", id),
    selectAudioLayer: (id: string) => select_through_surface("audioLayer", id),
    setInPoint: (time: number) => store.setAllSurfaceInPoint(time),
    setOutPoint: (time: number) => store.setAllSurfaceOutPoint(time),
    clearInPoint: () => store.clearAllSurfaceInPoint(),
    clearOutPoint: () => store.clearAllSurfaceOutPoint(),
  };
}

export type AllSurfaceTimelineEdits = ReturnType<typeof all_surface_timeline_edits>;
