// Store actions of the timeline: each records one undo entry when it changes something.
import { find_clip as find_any_clip } from "./selection";
import { create_audio_layer, create_surface_sequence, create_video_layer, sequence_media_item } from "./factories";
import { drag_start_project, record_undo, type EditResult } from "./history";
import type { AudioClip, MediaItem, ParticlePreset, Project, Sequence, VisualClip } from "./model";
import { clamp, is_finite_number, round2 } from "./numbers";
import { apply_particle_controls, create_particle_clip, type ParticleControlsPatch } from "./particles";
import { update_all_clips, update_sequence, update_surface, with_active_sequence } from "./project_updates";
import { active_sequence, sequence_holding, type Selection } from "./selection";
import { limit_clip_fades } from "./sequence_sync";
import { project_selection, type ProjectState } from "./state";
import { apply_text_patch, create_text_clip, type TextPatch } from "./text_clips";
import {
  creates_cycle,
  delete_clip,
  ensure_active_sequence,
  fit_sequence_to_media,
  move_video_layers,
  place_clip_on_layer,
  place_clip_on_new_layer,
  shift_clips_from,
  split_clips_at,
  type Placement,
  type PlacementOptions,
} from "./timeline_edits";
import { add_media_items, media_key, release_object_url } from "./unrecorded_actions";
import { move_clip_to_new_layer } from "./clip_moves";

type AnyClip = VisualClip | AudioClip;

// Layers

export function addVideoLayer(state: ProjectState): ProjectState {
  return record_undo(state, ({ project }) => {
    const ensured = ensure_active_sequence(project);
    const layer = create_video_layer(ensured.sequence);
    return {
      project: update_sequence(ensured.project, ensured.sequence.id, (s) => ({ ...s, videoLayers: [...s.videoLayers, layer] })),
      selection: { type: "videoLayer", id: layer.id },
    };
  });
}

export function addAudioLayer(state: ProjectState): ProjectState {
  return record_undo(state, ({ project }) => {
    const ensured = ensure_active_sequence(project);
    const layer = create_audio_layer(ensured.sequence);
    return {
      project: update_sequence(ensured.project, ensured.sequence.id, (s) => ({ ...s, audioLayers: [...s.audioLayers, layer] })),
      selection: { type: "audioLayer", id: layer.id },
    };
  });
}

export function moveVideoLayers(state: ProjectState, ids: readonly string[], index: number): ProjectState {
  const sequence = active_sequence(state.project);
  if (!sequence) return state;
  return record_undo(state, ({ project }) => {
    const next = move_video_layers(project, sequence.id, ids, index);
    return next === project ? null : { project: next };
  });
}

// Clip creation

function append_layer_with(project: Project, sequenceId: string, name: string, clip: VisualClip): Project {
  return update_sequence(project, sequenceId, (s) => {
    const layer = { ...create_video_layer(s, name), clips: [clip] };
    return { ...s, videoLayers: [...s.videoLayers, layer] };
  });
}

export function addParticleClip(state: ProjectState, preset: ParticlePreset = "spark"): ProjectState {
  return record_undo(state, ({ project, currentTime }) => {
    const ensured = ensure_active_sequence(project);
    const clip = create_particle_clip(ensured.sequence, preset, currentTime);
    return {
      project: append_layer_with(ensured.project, ensured.sequence.id, "Particle Layer 1", clip),
      selection: { type: "visualClip", id: clip.id },
    };
  });
}

export function addTextClip(state: ProjectState): ProjectState {
  return record_undo(state, ({ project, currentTime }) => {
    const ensured = ensure_active_sequence(project);
    const clip = create_text_clip(ensured.sequence, currentTime);
    return {
      project: append_layer_with(ensured.project, ensured.sequence.id, "Text Layer", clip),
      selection: { type: "visualClip", id: clip.id },
    };
  });
}

export function addTextToTimeline(state: ProjectState, layerId: string | undefined, time: number, fontFamily?: string): ProjectState {
  return record_undo(state, ({ project }) => {
    let { project: next, sequence } = ensure_active_sequence(project);
    if (sequence.videoLayers.length === 0) {
      const layer = create_video_layer(sequence);
      next = update_sequence(next, sequence.id, (s) => ({ ...s, videoLayers: [layer] }));
      sequence = next.sequences.find((s) => s.id === sequence.id)!;
    }
    const layer = sequence.videoLayers.find((l) => l.id === layerId) ?? sequence.videoLayers[0]!;
    const clip = create_text_clip(sequence, time, "Text", fontFamily);
    next = update_sequence(next, sequence.id, (s) => ({
      ...s,
      videoLayers: s.videoLayers.map((l) =>
        l.id !== layer.id ? l : { ...l, clips: [...shift_clips_from(split_clips_at(l.clips, clip.start, (c) => c.name), clip.start, 6), clip] },
      ),
    }));
    return { project: next, selection: { type: "visualClip", id: clip.id }, selectedMediaItemIds: [] };
  });
}

/** The surfaces an edit of "the selected surfaces" means. */
function chosen_surface_ids(state: ProjectState): string[] {
  if (state.selectedSurfaceIds.length > 0) return state.selectedSurfaceIds;
  return state.selection.type === "projectionTarget" ? [state.selection.id] : [];
}

export function target_sequence_for_surfaces(
  state: ProjectState,
  project: Project,
  media: { width?: number; height?: number; fps?: number } | undefined,
  mediaItem?: MediaItem,
): { project: Project; sequence: Sequence } {
  const surfaces = chosen_surface_ids(state)
    .map((id) => project.surfaces.find((surface) => surface.id === id))
    .filter((surface): surface is NonNullable<typeof surface> => !!surface);
  const fitted = (p: Project, id: string) => {
    const next = fit_sequence_to_media(p, id, media);
    return { project: next, sequence: next.sequences.find((s) => s.id === id)! };
  };
  if (surfaces.length === 0) {
    const ensured = ensure_active_sequence(project);
    return fitted(ensured.project, ensured.sequence.id);
  }
  const source = surfaces[0]!.sourceSequenceId;
  if (source !== undefined && surfaces.every((s) => s.sourceSequenceId === source) && project.sequences.some((s) => s.id === source)) {
    return fitted(project, source);
  }
  const sequence = create_surface_sequence(surfaces[0]!.name, active_sequence(project), mediaItem);
  let next: Project = { ...project, sequences: [...project.sequences, sequence], mediaItems: [...project.mediaItems, sequence_media_item(sequence)] };
  for (const surface of surfaces) next = update_surface(next, surface.id, (s) => ({ ...s, sourceSequenceId: sequence.id }));
  return { project: with_active_sequence(next, sequence.id), sequence };
}

/** Selection after placing on a new layer of the selected surfaces' sequence. */
function new_layer_selection(state: ProjectState, project: Project, placed: Selection | null): EditResult {
  const ids = chosen_surface_ids(state);
  const last = ids[ids.length - 1];
  if (last !== undefined && project.surfaces.some((surface) => surface.id === last)) {
    return {
      project,
      selection: { type: "projectionTarget", id: last },
      focusedSelection: placed ?? state.focusedSelection,
      selectedSurfaceIds: state.selectedSurfaceIds,
      selectedMediaItemIds: [],
    };
  }
  return {
    project,
    selection: placed ?? state.selection,
    focusedSelection: placed ?? null,
    selectedMediaItemIds: [],
  };
}

const TEXT_MEDIA = { width: 1920, height: 1080 };

export function addTextToNewVideoLayer(state: ProjectState, time: number, fontFamily?: string): ProjectState {
  return record_undo(state, (current) => {
    const target = target_sequence_for_surfaces(current, current.project, TEXT_MEDIA);
    const clip = create_text_clip(target.sequence, time, "Text", fontFamily);
    const project = append_layer_with(target.project, target.sequence.id, "Text Layer", clip);
    return new_layer_selection(current, project, { type: "visualClip", id: clip.id });
  });
}

export function addMediaToTimeline(state: ProjectState, mediaId: string, layerId: string | undefined, time: number, options: PlacementOptions = {}): ProjectState {
  const item = state.project.mediaItems.find((candidate) => candidate.id === mediaId);
  if (!item) return state;
  return record_undo(state, ({ project }) => {
    const ensured = ensure_active_sequence(project);
    if (creates_cycle(ensured.project, item, ensured.sequence.id)) return null;
    const placed = place_clip_on_layer(ensured.project, ensured.sequence.id, layerId, item, time, options);
    if (!placed.selection) return null;
    return { project: placed.project, selection: placed.selection, selectedMediaItemIds: [] };
  });
}

/** Adds new items to the library, reusing an existing item with the same path and name. */
function import_items(project: Project, items: readonly MediaItem[], releaseProxies: boolean): { project: Project; first: MediaItem | undefined } {
  const existing = new Map(project.mediaItems.map((item) => [media_key(item), item]));
  const added = add_media_items(project, items);
  if (releaseProxies) {
    const keys = new Set(project.mediaItems.map(media_key));
    for (const item of items) {
      if (item.type === "sequence" || !keys.has(media_key(item))) continue;
      for (const url of [item.proxy720ObjectUrl, item.proxy360ObjectUrl, item.proxy240ObjectUrl]) release_object_url(url);
    }
  }
  const firstInput = items[0];
  if (!firstInput) return { project: added.project, first: undefined };
  const first = existing.get(media_key(firstInput)) ?? added.added[0];
  return { project: added.project, first };
}

export function importMediaToTimeline(state: ProjectState, items: readonly MediaItem[], layerId: string | undefined, time: number): ProjectState {
  return record_undo(state, ({ project }) => {
    const imported = import_items(project, items, false);
    if (!imported.first) return imported.project === project ? null : { project: imported.project };
    const ensured = ensure_active_sequence(imported.project);
    const placed: Placement = creates_cycle(ensured.project, imported.first, ensured.sequence.id)
      ? { project: ensured.project, selection: null }
      : place_clip_on_layer(ensured.project, ensured.sequence.id, layerId, imported.first, time);
    if (!placed.selection) {
      return { project: placed.project, selection: { type: "mediaItem", id: imported.first.id }, selectedMediaItemIds: [imported.first.id] };
    }
    return { project: placed.project, selection: placed.selection, selectedMediaItemIds: [] };
  });
}

function media_on_new_layer(state: ProjectState, project: Project, item: MediaItem, time: number, options: PlacementOptions): { project: Project; placed: Selection | null } {
  const target = target_sequence_for_surfaces(state, project, item, item);
  if (creates_cycle(target.project, item, target.sequence.id)) return { project: target.project, placed: null };
  const placed = place_clip_on_new_layer(target.project, target.sequence.id, item, time, options);
  return { project: placed.project, placed: placed.selection };
}

export function addMediaToNewVideoLayer(state: ProjectState, mediaId: string, time: number, options: PlacementOptions = {}): ProjectState {
  const item = state.project.mediaItems.find((candidate) => candidate.id === mediaId);
  if (!item) return state;
  return record_undo(state, (current) => {
    const result = media_on_new_layer(current, current.project, item, time, options);
    if (!result.placed && result.project === current.project) return null;
    return new_layer_selection(current, result.project, result.placed);
  });
}

export function importMediaToNewVideoLayer(state: ProjectState, items: readonly MediaItem[], time: number, options: PlacementOptions = {}): ProjectState {
  return record_undo(state, (current) => {
    const imported = import_items(current.project, items, true);
    if (!imported.first) return imported.project === current.project ? null : { project: imported.project };
    const result = media_on_new_layer(current, imported.project, imported.first, time, options);
    if (!result.placed) {
      return { project: result.project, selection: { type: "mediaItem", id: imported.first.id }, selectedMediaItemIds: [imported.first.id] };
    }
    return new_layer_selection(current, result.project, result.placed);
  });
}

// Clip edits

/**
 * Ends a clip drag released between layers: the edit starts from the
 * project of the drag's first preview, so that undo puts the clip back
 * where the drag took it from.
 */
export function moveClipToNewLayer(state: ProjectState, clipId: string, start: number, index: number, kind: "video" | "audio"): ProjectState {
  const started = drag_start_project(state, `moveClip:${clipId}`);
  const base = started ? { ...state, project: started, dragStart: null } : state;
  return record_undo(base, ({ project }) => {
    const next = move_clip_to_new_layer(project, clipId, start, index, kind);
    return next === project ? null : { project: next };
  });
}

export interface ClipControlsPatch {
  opacity?: number;
  volume?: number;
  muted?: boolean;
  includeAudio?: boolean;
  text?: TextPatch;
  particle?: ParticleControlsPatch;
}

function patched_clip(clip: AnyClip, patch: ClipControlsPatch, sequence: Sequence | undefined): AnyClip {
  const unit = (value: number | undefined, current: number | undefined) => (is_finite_number(value) ? clamp(value, 0, 1) : current);
  // A field that neither the clip nor the patch sets (an opacity) stays absent.
  const set = <T extends AnyClip>(c: T, fields: Partial<T>): T => {
    const given = Object.entries(fields).filter(([, value]) => value !== undefined);
    return given.some(([key, value]) => c[key as keyof T] !== value) ? { ...c, ...Object.fromEntries(given) } : c;
  };
  const muted = (c: { muted: boolean }) => (typeof patch.muted === "boolean" ? patch.muted : c.muted);
  switch (clip.type) {
    case "text":
      return apply_text_patch(set(clip, { opacity: unit(patch.opacity, clip.opacity) }), patch.text);
    case "particle":
      return apply_particle_controls(set(clip, { opacity: unit(patch.opacity, clip.opacity) }), patch.particle, sequence);
    case "video":
      return set(clip, { opacity: unit(patch.opacity, clip.opacity), volume: unit(patch.volume, clip.volume), muted: muted(clip) });
    case "image":
      return set(clip, { opacity: unit(patch.opacity, clip.opacity) });
    case "sequence":
      return set(clip, {
        opacity: unit(patch.opacity, clip.opacity),
        includeAudio: typeof patch.includeAudio === "boolean" ? patch.includeAudio : clip.includeAudio,
      });
    case "audio":
      return set(clip, { volume: unit(patch.volume, clip.volume), muted: muted(clip) });
  }
}

export function updateClipControls(state: ProjectState, clipId: string, patch: ClipControlsPatch): ProjectState {
  return record_undo(state, ({ project }) => {
    const ensured = ensure_active_sequence(project);
    const found = find_any_clip(ensured.project, clipId);
    if (!found) return ensured.project === project ? null : { project: ensured.project };
    const sequence = active_sequence(ensured.project);
    const next = update_all_clips(
      ensured.project,
      (clip) => (clip.id === clipId ? (patched_clip(clip, patch, sequence) as VisualClip) : clip),
      (clip) => (clip.id === clipId ? (patched_clip(clip, patch, sequence) as AudioClip) : clip),
    );
    return next === project ? null : { project: next };
  });
}

export function disconnectClipLink(state: ProjectState, clipId: string): ProjectState {
  const found = find_any_clip(state.project, clipId);
  const linkId = found?.clip.linkId;
  if (linkId === undefined) return state;
  const unlink = <T extends AnyClip>(clip: T): T => {
    if (clip.linkId !== linkId) return clip;
    const next = { ...clip };
    delete next.linkId;
    return next;
  };
  return record_undo(state, ({ project }) => ({ project: update_all_clips(project, unlink, unlink) }));
}

function selected_clip(state: ProjectState): AnyClip | null {
  const { selection } = state;
  if (selection.type !== "visualClip" && selection.type !== "audioClip") return null;
  const found = find_any_clip(state.project, selection.id);
  if (!found) return null;
  const isVisual = found.container === "videoClips";
  return isVisual === (selection.type === "visualClip") ? found.clip : null;
}

function edit_selected_clip(state: ProjectState, edit: (clip: AnyClip, t: number) => AnyClip | null): ProjectState {
  const clip = selected_clip(state);
  const t = state.currentTime;
  if (!clip || !(clip.start < t && t < clip.start + clip.duration)) return state;
  const next = edit(clip, t);
  if (!next) return state;
  const replace = <T extends AnyClip>(c: T): T => (c.id === clip.id ? (next as T) : c);
  return record_undo(state, ({ project }) => ({ project: update_all_clips(project, replace, replace) }));
}

export function trimSelectedClipStart(state: ProjectState): ProjectState {
  return edit_selected_clip(state, (clip, t) => {
    const start = round2(t);
    const end = clip.start + clip.duration;
    return limit_clip_fades({ ...clip, start, duration: round2(end - start), sourceIn: round2(clip.sourceIn + start - clip.start) });
  });
}

export function trimSelectedClipEnd(state: ProjectState): ProjectState {
  return edit_selected_clip(state, (clip, t) => limit_clip_fades({ ...clip, duration: round2(t - clip.start) }));
}

export function splitSelectedClip(state: ProjectState): ProjectState {
  const clip = selected_clip(state);
  if (!clip) return state;
  const t = state.currentTime;
  return record_undo(state, ({ project }) => {
    const found = find_any_clip(project, clip.id)!;
    const parts = split_clips_at([clip] as AnyClip[], t);
    if (parts.length !== 2) return null;
    const [head, tail] = parts as [AnyClip, AnyClip];
    const inList = <T extends AnyClip>(list: T[]): T[] => list.flatMap((c) => (c.id === clip.id ? [head as T, tail as T] : [c]));
    const next = update_sequence(project, found.sequence.id, (s) => ({
      ...s,
      videoLayers: s.videoLayers.map((l) => (l.id === found.layer.id ? { ...l, clips: inList(l.clips), audioClips: inList(l.audioClips) } : l)),
      audioLayers: s.audioLayers.map((l) => (l.id === found.layer.id ? { ...l, clips: inList(l.clips) } : l)),
    }));
    return { project: next, selection: { type: found.container === "videoClips" ? "visualClip" : "audioClip", id: tail.id } };
  });
}

export function deleteSelected(state: ProjectState, options: { ripple?: boolean } = {}): ProjectState {
  const { selection } = state;
  const cleared = { selectedMediaItemIds: [], selectedLayerIds: [], selectedSurfaceIds: [], selectedOutputIds: [] };
  const after = (project: Project): Selection => {
    const active = active_sequence(project);
    return active ? { type: "sequence", id: active.id } : project_selection(project);
  };
  switch (selection.type) {
    case "projectionTarget":
      if (!state.project.surfaces.some((surface) => surface.id === selection.id)) return state;
      return record_undo(state, ({ project }) => ({
        ...cleared,
        project: { ...project, surfaces: project.surfaces.filter((surface) => surface.id !== selection.id) },
        selection: project_selection(project),
      }));
    case "videoLayer":
    case "audioLayer": {
      const holder = sequence_holding(state.project, selection);
      if (!holder) return state;
      return record_undo(state, ({ project }) => {
        const next = update_sequence(project, holder.id, (s) => ({
          ...s,
          videoLayers: s.videoLayers.filter((layer) => layer.id !== selection.id),
          audioLayers: s.audioLayers.filter((layer) => layer.id !== selection.id),
        }));
        return { ...cleared, project: next, selection: after(next) };
      });
    }
    case "visualClip":
    case "audioClip": {
      if (!selected_clip(state)) return state;
      return record_undo(state, ({ project }) => {
        const next = delete_clip(project, selection.id, options.ripple === true);
        return { ...cleared, project: next, selection: after(next) };
      });
    }
    default:
      return state;
  }
}

