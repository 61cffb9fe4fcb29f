// Store actions on the project's structure: media, sequences and their
// ranges, surfaces and outputs.
import { rect_to_quad, sequence_aspect, type Rect } from "./geometry";
import {
  centered_surface_rect,
  create_output,
  create_sequence_from_options,
  create_surface,
  create_surface_sequence,
  create_video_layer,
  media_aspect_ratio,
  normalize_sequence_options,
  sequence_media_item,
  type SequenceOptions,
} from "./factories";
import { record_undo } from "./history";
import { map_same, move_block } from "./lists";
import { output_enabled, type EdgeBlend, type FileMediaItem, type MediaItem, type Output, type ParticlePreset, type Project, type Sequence, type Surface, type VisualClip } from "./model";
import { is_valid_quad, normalize_edge_blend } from "./normalize";
import { finite_or, is_finite_number, round2 } from "./numbers";
import { apply_output_patch } from "./outputs";
import { create_particle_clip } from "./particles";
import { update_output, update_sequence, update_surface, with_active_sequence } from "./project_updates";
import { active_sequence, type Selection } from "./selection";
import { all_surface_content_end, all_surface_play_end, sequence_play_end } from "./sequence_ranges";
import { project_selection, type ProjectState } from "./state";
import { create_text_clip } from "./text_clips";
import { place_clip_on_new_layer, type PlacementOptions } from "./timeline_edits";
import { add_media_items, media_key } from "./unrecorded_actions";

// Media

const PROXY_FIELDS = [
  "proxy720Path", "proxy360Path", "proxy240Path", "proxy720ObjectUrl", "proxy360ObjectUrl", "proxy240ObjectUrl",
  "alphaProxy720Path", "alphaProxy360Path", "alphaProxy240Path", "alphaProxy720ObjectUrl", "alphaProxy360ObjectUrl", "alphaProxy240ObjectUrl",
  "editorProxy240Path", "editorProxy240ObjectUrl", "editorAlphaProxy240Path", "editorAlphaProxy240ObjectUrl",
] as const;

export function clearMediaProxies(state: ProjectState): ProjectState {
  const mediaItems = map_same(state.project.mediaItems, (item) => {
    if (item.type === "sequence") return item;
    const next: FileMediaItem = { ...item };
    for (const key of PROXY_FIELDS) delete next[key];
    const tall = item.type === "video" && is_finite_number(item.height) && item.height > 240;
    const alpha = item.hasAlpha === true;
    next.proxyStatus = tall && !alpha ? "pending" : "none";
    next.editorProxyStatus = tall && !alpha ? "pending" : "none";
    next.alphaProxyStatus = tall && alpha ? "pending" : "none";
    next.editorAlphaProxyStatus = tall && alpha ? "pending" : "none";
    const same = (Object.keys(next) as (keyof FileMediaItem)[]).every((key) => next[key] === item[key]) && PROXY_FIELDS.every((key) => item[key] === undefined);
    return same ? item : next;
  });
  return mediaItems === state.project.mediaItems ? state : { ...state, project: { ...state.project, mediaItems } };
}

export function clearNativeOptimizedMedia(state: ProjectState): ProjectState {
  const mediaItems = map_same(state.project.mediaItems, (item) => {
    if (item.type !== "video") return item;
    if (item.nativeOptimizedPath === undefined && item.runtimePlaybackMode === undefined && item.nativeOptimizedKind === "none" && item.nativeOptimizedStatus === "none") {
      return item;
    }
    const next: FileMediaItem = { ...item, nativeOptimizedKind: "none", nativeOptimizedStatus: "none" };
    delete next.nativeOptimizedPath;
    delete next.runtimePlaybackMode;
    return next;
  });
  return mediaItems === state.project.mediaItems ? state : { ...state, project: { ...state.project, mediaItems } };
}

export function deleteSelectedMediaItems(state: ProjectState): ProjectState {
  const chosen = state.project.mediaItems.filter((item) => state.selectedMediaItemIds.includes(item.id));
  if (chosen.length === 0) return state;
  return record_undo(state, ({ project, currentTime }) => {
    const goneSequences = new Set(chosen.flatMap((item) => (item.type === "sequence" ? [item.sequenceId] : [])));
    const goneMedia = new Set(chosen.map((item) => item.id));
    const mediaItems = project.mediaItems.filter(
      (item) => !goneMedia.has(item.id) && !(item.type === "sequence" && goneSequences.has(item.sequenceId)),
    );
    let next: Project = { ...project, mediaItems, sequences: project.sequences.filter((s) => !goneSequences.has(s.id)) };
    next = strip_clips(next, (clip) =>
      clip.type === "sequence" ? goneSequences.has(clip.sequenceId) : "mediaItemId" in clip && goneMedia.has(clip.mediaItemId),
    );
    const active = active_sequence(next) ?? next.sequences[0];
    next = with_active_sequence(next, active?.id);
    return {
      project: next,
      selection: project_selection(next),
      selectedMediaItemIds: [],
      currentTime: active ? Math.min(currentTime, active.duration) : 0,
    };
  });
}

function strip_clips(project: Project, gone: (clip: VisualClip | { type: "audio"; mediaItemId: string }) => boolean): Project {
  return {
    ...project,
    sequences: project.sequences.map((s) => ({
      ...s,
      videoLayers: s.videoLayers.map((l) => ({ ...l, clips: l.clips.filter((c) => !gone(c)), audioClips: l.audioClips.filter((c) => !gone(c)) })),
      audioLayers: s.audioLayers.map((l) => ({ ...l, clips: l.clips.filter((c) => !gone(c)) })),
    })),
  };
}

// Sequences

function add_sequence(project: Project, sequence: Sequence): Project {
  return with_active_sequence(
    { ...project, sequences: [...project.sequences, sequence], mediaItems: [...project.mediaItems, sequence_media_item(sequence)] },
    sequence.id,
  );
}

function item_of(project: Project, sequenceId: string): MediaItem | undefined {
  return project.mediaItems.find((item) => item.type === "sequence" && item.sequenceId === sequenceId);
}

function sized_like_active(project: Project, name: string): Sequence {
  const active = active_sequence(project);
  return create_sequence_from_options({ name, width: active?.width ?? 1920, height: active?.height ?? 1080, fps: active?.fps ?? 30 });
}

function with_layer(sequence: Sequence, name: string, clip: VisualClip): Sequence {
  return { ...sequence, videoLayers: [{ ...create_video_layer(sequence, name), clips: [clip] }] };
}

function select_item_of(project: Project, sequenceId: string) {
  const item = item_of(project, sequenceId)!;
  const selection: Selection = { type: "mediaItem", id: item.id };
  return { selection, selectedMediaItemIds: [item.id] };
}

export function createSequenceAsset(state: ProjectState, options: Partial<SequenceOptions>): ProjectState {
  return record_undo(state, ({ project }) => {
    const next = add_sequence(project, create_sequence_from_options(options));
    return { project: next, ...select_item_of(next, next.activeSequenceId!), currentTime: 0 };
  });
}

export function createParticleSequenceAsset(state: ProjectState, preset: ParticlePreset = "spark"): ProjectState {
  return record_undo(state, ({ project }) => {
    const empty = sized_like_active(project, "Particle Sequence");
    const next = add_sequence(project, with_layer(empty, "Particle Layer 1", create_particle_clip(empty, preset, 0)));
    return { project: next, ...select_item_of(next, empty.id), currentTime: 0 };
  });
}

export function createTextSequenceAsset(state: ProjectState): ProjectState {
  return record_undo(state, ({ project }) => {
    const empty = sized_like_active(project, "Text Sequence");
    const clip = create_text_clip(empty, 0, "Text", "Arial");
    const next = add_sequence(project, with_layer(empty, "Text Layer", clip));
    return {
      project: next,
      selection: { type: "visualClip", id: clip.id },
      selectedMediaItemIds: [item_of(next, empty.id)!.id],
      currentTime: 0,
    };
  });
}

export function openSequence(state: ProjectState, sequenceId: string, options: { preserveSurfaceSelection?: boolean } = {}): ProjectState {
  const { project } = state;
  if (!project.sequences.some((s) => s.id === sequenceId)) return state;
  const selection: Selection = { type: "sequence", id: sequenceId };
  const preserve = options.preserveSurfaceSelection === true && state.selectedSurfaceIds.length > 0;
  const item = item_of(project, sequenceId);
  return {
    ...state,
    project: with_active_sequence(project, sequenceId),
    focusedSelection: selection,
    selection: preserve ? state.selection : selection,
    selectedSurfaceIds: preserve ? state.selectedSurfaceIds : [],
    selectedMediaItemIds: item ? [item.id] : [],
    isPlaying: false,
  };
}

export function updateSequenceOptions(state: ProjectState, sequenceId: string, options: Partial<SequenceOptions>): ProjectState {
  const sequence = state.project.sequences.find((s) => s.id === sequenceId);
  if (!sequence) return state;
  const o = normalize_sequence_options(options);
  if (o.name === sequence.name && o.width === sequence.width && o.height === sequence.height && o.fps === sequence.fps) return state;
  return record_undo(state, ({ project }) => {
    const resized = o.width !== sequence.width || o.height !== sequence.height;
    let next = update_sequence(project, sequenceId, (s) => ({ ...s, ...o, ...(resized ? { transform: rect_to_quad({ x: 0, y: 0, width: sequence_aspect(o), height: 1 }) } : {}) }));
    next = {
      ...next,
      mediaItems: next.mediaItems.map((item) =>
        item.type === "sequence" && item.sequenceId === sequenceId ? { ...item, name: o.name, width: o.width, height: o.height, fps: o.fps } : item,
      ),
    };
    return { project: next };
  });
}

interface RangePoints {
  inPoint?: number;
  outPoint?: number;
}

/** The in point rule; null when nothing changes. */
export function next_in_point(points: RangePoints, time: number, contentLength: number, playEnd: number): RangePoints | null {
  if (!is_finite_number(time)) return null;
  const t = Math.max(0, round2(time));
  if (points.outPoint !== undefined && t > points.outPoint) {
    return { inPoint: t, outPoint: round2(Math.max(Math.max(0.1, contentLength), t + 0.1)) };
  }
  const out = points.outPoint ?? round2(Math.max(playEnd, t + 0.1));
  const inPoint = round2(Math.min(t, Math.max(0, out - 0.1)));
  if (points.inPoint === inPoint && points.outPoint === out) return null;
  return { inPoint, outPoint: points.outPoint ?? out };
}

/** The out point rule; null when nothing changes. */
export function next_out_point(points: RangePoints, time: number): RangePoints | null {
  if (!is_finite_number(time)) return null;
  const t = Math.max(0.1, round2(time));
  if (points.inPoint !== undefined && t < points.inPoint) return { inPoint: 0, outPoint: t };
  const out = round2(Math.max(t, (points.inPoint ?? 0) + 0.1));
  if (points.outPoint === out && points.inPoint !== undefined) return null;
  return { inPoint: points.inPoint ?? 0, outPoint: out };
}

function set_sequence_points(state: ProjectState, sequenceId: string, rule: (s: Sequence) => RangePoints | null): ProjectState {
  const sequence = state.project.sequences.find((s) => s.id === sequenceId);
  const points = sequence && rule(sequence);
  if (!points) return state;
  return record_undo(state, ({ project }) => ({ project: update_sequence(project, sequenceId, (s) => ({ ...s, ...points })) }));
}

export function setSequenceInPoint(state: ProjectState, sequenceId: string, time: number): ProjectState {
  return set_sequence_points(state, sequenceId, (s) => next_in_point(s, time, s.duration, sequence_play_end(s)));
}

export function setSequenceOutPoint(state: ProjectState, sequenceId: string, time: number): ProjectState {
  return set_sequence_points(state, sequenceId, (s) => next_out_point(s, time));
}

/**
 * A composite clip trimmed on the all-surface timeline, as one edit: the
 * surface's offset follows its clip's start, the source sequence's in or out
 * point its trimmed edge.
 */
export function trimSurfaceSource(state: ProjectState, surfaceId: string, sequenceId: string, edit: { start: number; inPoint?: number; outPoint?: number }): ProjectState {
  const surface = state.project.surfaces.find((s) => s.id === surfaceId);
  const sequence = state.project.sequences.find((s) => s.id === sequenceId);
  if (!surface || !sequence || !is_finite_number(edit.start)) return state;
  let points: RangePoints = { inPoint: sequence.inPoint, outPoint: sequence.outPoint };
  if (edit.inPoint !== undefined) points = next_in_point(points, edit.inPoint, sequence.duration, sequence_play_end(sequence)) ?? points;
  if (edit.outPoint !== undefined) points = next_out_point(points, edit.outPoint) ?? points;
  const offset = Math.max(0, round2(edit.start));
  const samePoints = points.inPoint === sequence.inPoint && points.outPoint === sequence.outPoint;
  const sameOffset = offset === (surface.timelineOffset ?? 0);
  if (samePoints && sameOffset) return state;
  return record_undo(state, ({ project }) => {
    let next = samePoints ? project : update_sequence(project, sequenceId, (s) => ({ ...s, ...points }));
    if (!sameOffset) next = update_surface(next, surfaceId, (s) => ({ ...s, timelineOffset: offset }));
    return { project: next };
  });
}

function clear_sequence_point(state: ProjectState, sequenceId: string, key: "inPoint" | "outPoint"): ProjectState {
  const sequence = state.project.sequences.find((s) => s.id === sequenceId);
  if (!sequence || sequence[key] === undefined) return state;
  return record_undo(state, ({ project }) => ({
    project: update_sequence(project, sequenceId, (s) => {
      const next = { ...s };
      delete next[key];
      return next;
    }),
  }));
}

export const clearSequenceInPoint = (state: ProjectState, id: string) => clear_sequence_point(state, id, "inPoint");
export const clearSequenceOutPoint = (state: ProjectState, id: string) => clear_sequence_point(state, id, "outPoint");

function all_surface_points(project: Project): RangePoints {
  const points: RangePoints = {};
  if (project.allSurfaceInPoint !== undefined) points.inPoint = project.allSurfaceInPoint;
  if (project.allSurfaceOutPoint !== undefined) points.outPoint = project.allSurfaceOutPoint;
  return points;
}

function set_all_surface_points(state: ProjectState, points: RangePoints | null): ProjectState {
  if (!points) return state;
  return record_undo(state, ({ project }) => ({
    project: { ...project, allSurfaceInPoint: points.inPoint, allSurfaceOutPoint: points.outPoint },
  }));
}

export function setAllSurfaceInPoint(state: ProjectState, time: number): ProjectState {
  const { project } = state;
  return set_all_surface_points(state, next_in_point(all_surface_points(project), time, all_surface_content_end(project), all_surface_play_end(project)));
}

export function setAllSurfaceOutPoint(state: ProjectState, time: number): ProjectState {
  return set_all_surface_points(state, next_out_point(all_surface_points(state.project), time));
}

function clear_all_surface_point(state: ProjectState, key: "allSurfaceInPoint" | "allSurfaceOutPoint"): ProjectState {
  if (state.project[key] === undefined) return state;
  return record_undo(state, ({ project }) => {
    const next = { ...project };
    delete next[key];
    return { project: next };
  });
}

export const clearAllSurfaceInPoint = (state: ProjectState) => clear_all_surface_point(state, "allSurfaceInPoint");
export const clearAllSurfaceOutPoint = (state: ProjectState) => clear_all_surface_point(state, "allSurfaceOutPoint");

// Surfaces

const DEFAULT_RECT = () => centered_surface_rect(16 / 9);

function surface_selected(surface: Surface) {
  const selection: Selection = { type: "projectionTarget", id: surface.id };
  return { selection, selectedSurfaceIds: [surface.id] };
}

function name_without_extension(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(0, dot) : name;
}

/** "{base} Seq {n}" with the smallest n that no sequence carries yet. */
export function media_sequence_name(project: Project, item: MediaItem): string {
  const base = name_without_extension(item.name).trim() || "Clip";
  const taken = new Set(project.sequences.map((s) => s.name));
  let n = 1;
  while (taken.has(`${base} Seq ${n}`)) n += 1;
  return `${base} Seq ${n}`;
}

export function addSurface(state: ProjectState): ProjectState {
  return record_undo(state, ({ project }) => {
    const surface = create_surface(project, DEFAULT_RECT(), active_sequence(project)?.id);
    return { project: { ...project, surfaces: [...project.surfaces, surface] }, ...surface_selected(surface) };
  });
}

function surface_with_own_sequence(project: Project, rect: Rect | undefined, surfaceName: string, sequenceName: (surface: Surface) => string, fill: (s: Sequence) => Sequence) {
  const surface = { ...create_surface(project, rect ?? DEFAULT_RECT()) };
  const empty = { ...create_surface_sequence(surface.name, active_sequence(project)), name: sequenceName(surface) };
  const sequence = fill(empty);
  const named: Surface = { ...surface, name: surfaceName, sourceSequenceId: sequence.id };
  return { project: add_sequence({ ...project, surfaces: [...project.surfaces, named] }, sequence), surface: named, sequence };
}

export function createParticleSurface(state: ProjectState, preset: ParticlePreset = "spark", rect?: Rect): ProjectState {
  return record_undo(state, ({ project }) => {
    const made = surface_with_own_sequence(project, rect, "Particle Surface", (s) => `${s.name} Particles`, (s) =>
      with_layer(s, "Particle Layer 1", create_particle_clip(s, preset, 0)),
    );
    return { project: made.project, ...surface_selected(made.surface), selectedMediaItemIds: [], currentTime: 0 };
  });
}

export function createTextSurface(state: ProjectState, options: { rect?: Rect; fontFamily?: string } = {}): ProjectState {
  return record_undo(state, ({ project }) => {
    let clip: VisualClip | null = null;
    const made = surface_with_own_sequence(project, options.rect, "Text Surface", (s) => `${s.name} Text`, (s) => {
      clip = create_text_clip(s, 0, "Text", options.fontFamily);
      return with_layer(s, "Text Layer", clip);
    });
    return {
      project: made.project,
      selection: { type: "visualClip", id: clip!.id },
      selectedSurfaceIds: [made.surface.id],
      currentTime: 0,
    };
  });
}

export function createSurfaceSequenceAsset(state: ProjectState, options: Partial<SequenceOptions>): ProjectState {
  return record_undo(state, ({ project }) => {
    const sequence = create_sequence_from_options(options);
    const surface = create_surface(project, centered_surface_rect(sequence_aspect(sequence)), sequence.id);
    const next = add_sequence({ ...project, surfaces: [...project.surfaces, surface] }, sequence);
    return { project: next, ...surface_selected(surface), currentTime: 0 };
  });
}

export function addSurfaceFromSequence(state: ProjectState, sequenceId: string): ProjectState {
  const sequence = state.project.sequences.find((s) => s.id === sequenceId);
  if (!sequence) return state;
  return record_undo(state, ({ project }) => {
    const surface = create_surface(project, centered_surface_rect(sequence_aspect(sequence)), sequence.id);
    return { project: with_active_sequence({ ...project, surfaces: [...project.surfaces, surface] }, sequence.id), ...surface_selected(surface) };
  });
}

/** A surface for one media item, with its own sequence holding it (a sequence item is shown directly). */
function media_surface(project: Project, item: MediaItem, rect: Rect | undefined, placement: PlacementOptions = {}): { project: Project; surface: Surface } {
  const place = rect ?? centered_surface_rect(media_aspect_ratio(item));
  const base = create_surface(project, place);
  if (item.type === "sequence") {
    const surface: Surface = { ...base, name: name_without_extension(item.name) || base.name, sourceSequenceId: item.sequenceId };
    return { project: { ...project, surfaces: [...project.surfaces, surface] }, surface };
  }
  const sequence = { ...create_surface_sequence(base.name, active_sequence(project), item), name: media_sequence_name(project, item) };
  const surface: Surface = { ...base, name: name_without_extension(item.name), sourceSequenceId: sequence.id };
  let next = add_sequence({ ...project, surfaces: [...project.surfaces, surface] }, sequence);
  next = place_clip_on_new_layer(next, sequence.id, item, 0, placement).project;
  return { project: next, surface };
}

/** `placement` carries the source viewer's marks: the surface's clip covers the marked range. */
export function addMediaItemToNewSurface(state: ProjectState, mediaId: string, options: { rect?: Rect; placement?: PlacementOptions } = {}): ProjectState {
  const item = state.project.mediaItems.find((candidate) => candidate.id === mediaId);
  if (!item) return state;
  return record_undo(state, ({ project }) => {
    const made = media_surface(project, item, options.rect, options.placement);
    return { project: made.project, ...surface_selected(made.surface), ...(item.type === "sequence" ? {} : { currentTime: 0 }) };
  });
}

export function importMediaToNewSurface(state: ProjectState, items: readonly MediaItem[], options: { rect?: Rect } = {}): ProjectState {
  return record_undo(state, ({ project }) => {
    const existing = new Map(project.mediaItems.map((item) => [media_key(item), item]));
    const added = add_media_items(project, items);
    const byKey = new Map(added.added.map((item) => [media_key(item), item]));
    const distinct: MediaItem[] = [];
    for (const item of items) {
      const used = existing.get(media_key(item)) ?? byKey.get(media_key(item));
      if (used && used.type !== "sequence" && !distinct.includes(used)) distinct.push(used);
    }
    if (distinct.length === 0) return added.project === project ? null : { project: added.project };
    let next = added.project;
    const surfaces: Surface[] = [];
    for (const item of distinct) {
      const made = media_surface(next, item, options.rect);
      next = made.project;
      surfaces.push(made.surface);
    }
    const last = surfaces[surfaces.length - 1]!;
    return {
      project: next,
      selection: { type: "projectionTarget", id: last.id },
      selectedSurfaceIds: surfaces.map((s) => s.id),
      currentTime: 0,
    };
  });
}

export interface SurfacePatch {
  name?: string;
  enabled?: boolean;
  sourceSequenceId?: string;
  timelineOffset?: number;
  sourceUv?: Surface["sourceUv"];
  outputTransform?: Surface["outputTransform"];
  blend?: Surface["blend"];
}

/** Records an entry even when the values are equal. */
export function updateSurface(state: ProjectState, surfaceId: string, patch: SurfacePatch): ProjectState {
  if (!state.project.surfaces.some((s) => s.id === surfaceId)) return state;
  return record_undo(state, ({ project }) => ({
    project: update_surface(project, surfaceId, (surface) => {
      const next: Surface = { ...surface };
      if (typeof patch.name === "string" && patch.name.trim()) next.name = patch.name.trim();
      if (typeof patch.enabled === "boolean") next.enabled = patch.enabled;
      if ("sourceSequenceId" in patch) {
        if (typeof patch.sourceSequenceId === "string") next.sourceSequenceId = patch.sourceSequenceId;
        else delete next.sourceSequenceId;
      }
      if (is_finite_number(patch.timelineOffset)) next.timelineOffset = Math.max(0, round2(patch.timelineOffset));
      if (is_valid_quad(patch.sourceUv)) next.sourceUv = patch.sourceUv;
      if (is_valid_quad(patch.outputTransform)) next.outputTransform = patch.outputTransform;
      if (patch.blend !== undefined) next.blend = normalize_edge_blend(patch.blend);
      return next;
    }),
  }));
}

/** An edge blend for one member of an edit set. */
export interface MemberBlend {
  id: string;
  blend: EdgeBlend;
}

// One press edits the blend of every member: one undo entry takes it back.
export function setSurfaceBlends(state: ProjectState, blends: readonly MemberBlend[]): ProjectState {
  const known = blends.filter(({ id }) => state.project.surfaces.some((s) => s.id === id));
  if (known.length === 0) return state;
  return record_undo(state, ({ project }) => ({
    project: known.reduce((next, { id, blend }) => update_surface(next, id, (surface) => ({ ...surface, blend: normalize_edge_blend(blend) })), project),
  }));
}

export function moveSurface(state: ProjectState, surfaceId: string, index: number): ProjectState {
  const surfaces = state.project.surfaces;
  const from = surfaces.findIndex((s) => s.id === surfaceId);
  if (from < 0 || !is_finite_number(index)) return state;
  const to = Math.min(Math.max(0, Math.round(index)), surfaces.length - 1);
  if (to === from) return state;
  return record_undo(state, ({ project }) => {
    const rest = project.surfaces.filter((s) => s.id !== surfaceId);
    return { project: { ...project, surfaces: [...rest.slice(0, to), surfaces[from]!, ...rest.slice(to)] } };
  });
}

export function moveSurfaces(state: ProjectState, surfaceIds: readonly string[], index: number): ProjectState {
  return record_undo(state, ({ project }) => {
    const surfaces = move_block(project.surfaces, (s) => surfaceIds.includes(s.id), finite_or(index, 0));
    return surfaces === project.surfaces ? null : { project: { ...project, surfaces } };
  });
}

export function deleteSurface(state: ProjectState, surfaceId: string): ProjectState {
  if (!state.project.surfaces.some((s) => s.id === surfaceId)) return state;
  return record_undo(state, ({ project }) => ({
    project: { ...project, surfaces: project.surfaces.filter((s) => s.id !== surfaceId) },
    selection: project_selection(project),
    focusedSelection: project_selection(project),
    selectedSurfaceIds: [],
    selectedLayerIds: [],
    selectedOutputIds: [],
  }));
}

function give_own_sequence(project: Project, surface: Surface): { project: Project; sequenceId: string } {
  const sequence = create_surface_sequence(surface.name, active_sequence(project));
  const next = add_sequence(update_surface(project, surface.id, (s) => ({ ...s, sourceSequenceId: sequence.id })), sequence);
  return { project: next, sequenceId: sequence.id };
}

export function createSurfaceSourceSequence(state: ProjectState, surfaceId: string): ProjectState {
  const surface = state.project.surfaces.find((s) => s.id === surfaceId);
  if (!surface) return state;
  return record_undo(state, ({ project }) => ({ project: give_own_sequence(project, surface).project, ...surface_selected(surface), currentTime: 0 }));
}

export function setSurfaceUseOwnSequence(state: ProjectState, surfaceId: string, useOwn: boolean): ProjectState {
  const surface = state.project.surfaces.find((s) => s.id === surfaceId);
  if (!surface) return state;
  return record_undo(state, ({ project }) => {
    let next: Project;
    if (!useOwn) {
      next = update_surface(project, surfaceId, (s) => {
        const copy = { ...s };
        delete copy.sourceSequenceId;
        return copy;
      });
      next = with_active_sequence(next, next.sequences[0]?.id);
    } else if (surface.sourceSequenceId !== undefined && project.sequences.some((s) => s.id === surface.sourceSequenceId)) {
      next = with_active_sequence(project, surface.sourceSequenceId);
    } else {
      next = give_own_sequence(project, surface).project;
    }
    return { project: next, ...surface_selected(surface), selectedMediaItemIds: [], currentTime: 0 };
  });
}

// Outputs

export function addOutput(state: ProjectState, displayId?: string): ProjectState {
  return record_undo(state, ({ project }) => {
    const output = create_output(project, displayId);
    const selection: Selection = { type: "output", id: output.id };
    return { project: { ...project, outputs: [...project.outputs, output] }, selection, selectedOutputIds: [output.id] };
  });
}

export function updateOutput(state: ProjectState, outputId: string, patch: Partial<Output>): ProjectState {
  if (!state.project.outputs.some((o) => o.id === outputId)) return state;
  const safe: Partial<Output> = { ...patch };
  if (safe.transform !== undefined && !is_valid_quad(safe.transform)) delete safe.transform;
  if (safe.blend !== undefined) safe.blend = normalize_edge_blend(safe.blend);
  return record_undo(state, ({ project }) => ({ project: update_output(project, outputId, (o) => apply_output_patch(o, safe)) }));
}

export function setOutputBlends(state: ProjectState, blends: readonly MemberBlend[]): ProjectState {
  const known = blends.filter(({ id }) => state.project.outputs.some((o) => o.id === id));
  if (known.length === 0) return state;
  return record_undo(state, ({ project }) => ({
    project: known.reduce((next, { id, blend }) => update_output(next, id, (output) => apply_output_patch(output, { blend: normalize_edge_blend(blend) })), project),
  }));
}

export function deleteOutput(state: ProjectState, outputId: string): ProjectState {
  if (!state.project.outputs.some((o) => o.id === outputId)) return state;
  return record_undo(state, ({ project, selection }) => {
    const next = { ...project, outputs: project.outputs.filter((o) => o.id !== outputId) };
    return selection.type === "output" && selection.id === outputId ? { project: next, selection: project_selection(next) } : { project: next };
  });
}

/** The bake signature comes from the bake workflow, which knows how to sign an output. */
export type BakeSignature = (project: Project, output: Output, sequence: Sequence) => string;

export function bakeAllOutputs(state: ProjectState, signature?: BakeSignature, now: () => string = () => new Date().toISOString()): ProjectState {
  return record_undo(state, ({ project }) => {
    const sequence = active_sequence(project);
    const time = now();
    const outputs = project.outputs.map((output) => {
      if (!output_enabled(output)) return output;
      const bake = {
        ...output.bake,
        enabled: true,
        phase: "queued" as const,
        progress: 0,
        status: "pending" as const,
        renderQuality: output.renderQuality ?? "full",
        outputBlendMode: "baked" as const,
        startedAt: time,
        updatedAt: time,
      };
      delete bake.error;
      delete bake.frameCount;
      delete bake.frameIndex;
      delete bake.path;
      delete bake.signature;
      if (sequence && signature) bake.signature = signature(project, output, sequence);
      return { ...output, bake };
    });
    return { project: { ...project, outputs } };
  });
}

