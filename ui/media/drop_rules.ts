// What a drop does, decided from where it lands and what the editor has
// selected: a new surface, a new video layer or a clip at a time, a
// re-targeted surface, or an entry in the library.
import type { Point, Rect } from "../project/geometry";
import { build_all_surface_sequence } from "../project/all_surface";
import type { FileMediaItem, MediaItem, ParticlePreset, Project } from "../project/model";
import { shows_all_surface_timeline } from "../project/play_range";
import { active_sequence, is_timeline_selection } from "../project/selection";
import { all_surface_sources } from "../project/sequence_ranges";
import type { ProjectState } from "../project/state";
import type { ProjectStore } from "../project/store";
import type { PlacementOptions } from "../project/timeline_edits";
import {
  lane_time_at,
  preview_world_point,
  surface_drop_rect,
  timeline_insertion_index,
  timeline_time_at,
  type MediaDropHit,
} from "./drop_targets";

export type DropPlan =
  | { to: "surface"; at?: Point }
  | { to: "new-layer"; time: number; insertionIndex: number }
  | { to: "layer"; layerId: string; time: number }
  | { to: "library" }
  | { to: "retarget-surface"; surfaceId: string };

/** File drops make a surface whenever no surface is selected. */
function files_make_surface(state: ProjectState): boolean {
  return state.selectedSurfaceIds.length === 0;
}

/** Card drops also keep a selected sequence or timeline item as the target. */
export function card_makes_surface(state: ProjectState): boolean {
  return state.selectedSurfaceIds.length === 0 && state.selection.type !== "sequence" && !is_timeline_selection(state.selection);
}

/** The timeline part of a drop: a boundary slot, a lane, or elsewhere on the timeline. */
function timeline_plan(hit: MediaDropHit, x: number, y: number, state: ProjectState, surface: boolean): DropPlan | null {
  const { timeline, lane } = hit;
  if (!timeline && !lane) return null;
  const sequence = active_sequence(state.project);
  if (timeline && sequence) {
    const slot = timeline_insertion_index(timeline, sequence, y, true);
    if (slot !== null) return surface ? { to: "surface" } : { to: "new-layer", time: timeline_time_at(timeline, x), insertionIndex: slot };
  }
  const layerId = lane?.dataset.layerId;
  if (lane && layerId) return surface ? { to: "surface" } : { to: "layer", layerId, time: lane_time_at(lane, timeline, x) };
  if (!timeline) return null;
  if (surface) return { to: "surface" };
  const insertionIndex = sequence ? (timeline_insertion_index(timeline, sequence, y, false) ?? 0) : 0;
  return { to: "new-layer", time: timeline_time_at(timeline, x), insertionIndex };
}

/** Files, dropped from the desktop or the browser. Null: nothing happens. */
export function plan_file_drop(hit: MediaDropHit, x: number, y: number, state: ProjectState): DropPlan | null {
  if (hit.previewCanvas) {
    const at = preview_world_point(hit.previewCanvas, x, y);
    return at ? { to: "surface", at } : null;
  }
  const onTimeline = timeline_plan(hit, x, y, state, files_make_surface(state));
  if (onTimeline) return onTimeline;
  return hit.mediaPanel ? { to: "library" } : null;
}

/** A media card of the panel. */
export function plan_media_item_drop(hit: MediaDropHit, x: number, y: number, state: ProjectState, item: MediaItem): DropPlan | null {
  const surfaceId = hit.surfaceRow?.dataset.surfaceId;
  if (hit.surfaceRow && surfaceId) return item.type === "sequence" ? { to: "retarget-surface", surfaceId } : null;
  const onTimeline = timeline_plan(hit, x, y, state, card_makes_surface(state));
  if (onTimeline) return onTimeline;
  if (hit.previewCanvas) {
    const at = preview_world_point(hit.previewCanvas, x, y);
    return at ? { to: "surface", at } : { to: "surface" };
  }
  return null;
}

const first_placeable = (items: readonly MediaItem[]) => items.find((item) => item.type !== "sequence");

function rect_at(item: MediaItem | undefined, at: Point | undefined): { rect?: Rect } {
  return at ? { rect: surface_drop_rect(item, at) } : {};
}

export function apply_file_drop(plan: DropPlan, items: readonly FileMediaItem[], store: ProjectStore): void {
  if (items.length === 0) return;
  if (plan.to === "surface") store.importMediaToNewSurface(items, rect_at(first_placeable(items), plan.at));
  else if (plan.to === "new-layer") store.importMediaToNewVideoLayer(items, plan.time, { insertionIndex: plan.insertionIndex });
  else if (plan.to === "layer") store.importMediaToTimeline(items, plan.layerId, plan.time);
  else if (plan.to === "library") store.importMediaItems(items);
}

/** `marks` are the item's source in and out points, when the source viewer set them. */
export function apply_media_item_drop(plan: DropPlan, item: MediaItem, store: ProjectStore, marks: PlacementOptions = {}): void {
  if (plan.to === "retarget-surface") {
    if (item.type !== "sequence") return;
    store.updateSurface(plan.surfaceId, { sourceSequenceId: item.sequenceId });
    store.openSequence(item.sequenceId);
  } else if (plan.to === "surface") {
    store.addMediaItemToNewSurface(item.id, rect_at(item, plan.at));
  } else if (plan.to === "new-layer") {
    store.addMediaToNewVideoLayer(item.id, plan.time, { ...marks, insertionIndex: plan.insertionIndex });
  } else if (plan.to === "layer") {
    store.addMediaToTimeline(item.id, plan.layerId, plan.time, { ...marks, insertMode: "insert" });
  }
}

/** Where a time of a surface's row on the all-surface timeline lies in that surface's own sequence. */
function surface_sequence_time(project: Project, surfaceId: string, time: number): number {
  const row = build_all_surface_sequence(project)?.videoLayers.find((layer) => layer.id === surfaceId);
  const composite = row?.clips.find((clip) => clip.type === "sequence");
  return Math.max(0, composite ? time - composite.start + composite.sourceIn : time);
}

/** A text preset: a lane, the timeline, or the preview; returns whether it was taken. */
export function drop_text_preset(hit: MediaDropHit, x: number, y: number, fontFamily: string, store: ProjectStore): boolean {
  const state = store.getState();
  const layerId = hit.lane?.dataset.layerId;
  const active = active_sequence(state.project);
  const onActiveLayer = !!layerId && !!active?.videoLayers.some((layer) => layer.id === layerId);
  if (hit.lane && layerId && onActiveLayer) {
    store.addTextToTimeline(layerId, lane_time_at(hit.lane, hit.timeline, x), fontFamily);
    return true;
  }
  // The all-surface timeline's rows are surfaces: text goes into the row's
  // own sequence, and between rows it becomes a text surface of its own.
  if ((hit.lane || hit.timeline) && shows_all_surface_timeline(state)) {
    const surface = all_surface_sources(state.project).find((source) => source.surface.id === layerId)?.surface;
    if (hit.lane && surface) {
      const time = surface_sequence_time(state.project, surface.id, lane_time_at(hit.lane, hit.timeline, x));
      store.setSurfaceSelection(surface.id);
      store.addTextToNewVideoLayer(time, fontFamily);
    } else {
      store.createTextSurface({ fontFamily });
    }
    return true;
  }
  if (hit.timeline && active) {
    store.addTextToNewVideoLayer(timeline_time_at(hit.timeline, x), fontFamily);
    return true;
  }
  const at = hit.previewCanvas ? preview_world_point(hit.previewCanvas, x, y) : null;
  if (at) {
    store.createTextSurface({ fontFamily, rect: surface_drop_rect(undefined, at) });
    return true;
  }
  if (hit.previewCanvas || hit.timeline || hit.lane) {
    store.createTextSurface({ fontFamily });
    return true;
  }
  return false;
}

/** A particle preset goes only onto the preview, at the drop point. */
export function drop_particle_preset(hit: MediaDropHit, x: number, y: number, preset: ParticlePreset, store: ProjectStore): boolean {
  const at = hit.previewCanvas ? preview_world_point(hit.previewCanvas, x, y) : null;
  if (!at) return false;
  store.createParticleSurface(preset, surface_drop_rect(undefined, at));
  return true;
}
