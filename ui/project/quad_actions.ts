// Quad drags of the preview stage: previews on every move, one entry at release.
import type { Quad } from "./geometry";
import { drag_commit, drag_preview } from "./history";
import { map_same } from "./lists";
import type { Project } from "./model";
import { is_valid_quad } from "./normalize";
import { quad_aspect_ratio } from "./outputs";
import { update_output, update_sequence, update_sequences, update_surface, update_video_layers } from "./project_updates";
import type { Selection } from "./selection";
import type { ProjectState } from "./state";

function same_quad(a: Quad, b: Quad): boolean {
  return (
    a.topLeft.x === b.topLeft.x && a.topLeft.y === b.topLeft.y &&
    a.topRight.x === b.topRight.x && a.topRight.y === b.topRight.y &&
    a.bottomRight.x === b.bottomRight.x && a.bottomRight.y === b.bottomRight.y &&
    a.bottomLeft.x === b.bottomLeft.x && a.bottomLeft.y === b.bottomLeft.y
  );
}

/** Sets the quad a selection edits; an equal or malformed quad changes nothing. */
export function set_selection_quad(project: Project, selection: Selection, quad: Quad): Project {
  if (!is_valid_quad(quad)) return project;
  switch (selection.type) {
    case "projectionTarget":
      return update_surface(project, selection.id, (s) => (same_quad(s.outputTransform, quad) ? s : { ...s, outputTransform: quad }));
    case "output":
      return update_output(project, selection.id, (o) =>
        same_quad(o.transform, quad) ? o : { ...o, transform: quad, aspectRatio: quad_aspect_ratio(quad) },
      );
    case "sequence":
      return update_sequence(project, selection.id, (s) => (same_quad(s.transform, quad) ? s : { ...s, transform: quad }));
    case "videoLayer":
      return update_sequences(project, (sequence) =>
        update_video_layers(sequence, (layer) =>
          layer.id !== selection.id || same_quad(layer.transform, quad) ? layer : { ...layer, transform: quad },
        ),
      );
    case "visualClip":
      return update_sequences(project, (sequence) =>
        update_video_layers(sequence, (layer) => {
          const clips = map_same(layer.clips, (clip) =>
            clip.id !== selection.id || !clip.transform || same_quad(clip.transform, quad) ? clip : { ...clip, transform: quad },
          );
          return clips === layer.clips ? layer : { ...layer, clips };
        }),
      );
    default:
      return project;
  }
}

export interface TargetQuad {
  targetId: string;
  transform: Quad;
}

export interface TargetQuadEdit extends TargetQuad {
  previousTransform: Quad;
}

export interface SelectionQuad {
  selection: Selection;
  transform: Quad;
}

export interface SelectionQuadEdit extends SelectionQuad {
  previousTransform: Quad;
}

function set_surface_field(project: Project, field: "sourceUv" | "outputTransform", entries: readonly TargetQuad[]): Project {
  return entries.reduce(
    (current, entry) =>
      is_valid_quad(entry.transform)
        ? update_surface(current, entry.targetId, (s) => (same_quad(s[field], entry.transform) ? s : { ...s, [field]: entry.transform }))
        : current,
    project,
  );
}

function previous_of(entries: readonly TargetQuadEdit[]): TargetQuad[] {
  return entries.map((entry) => ({ targetId: entry.targetId, transform: entry.previousTransform }));
}

const quad_key = (selection: Selection) => `quad:${selection.type}:${selection.id}`;
const list_key = (kind: string, ids: readonly string[]) => `${kind}:${ids.join(",")}`;

export function updateQuadTransformPreview(state: ProjectState, selection: Selection, quad: Quad): ProjectState {
  return drag_preview(state, quad_key(selection), set_selection_quad(state.project, selection, quad));
}

export function updateQuadTransform(state: ProjectState, selection: Selection, quad: Quad, startQuad?: Quad): ProjectState {
  const current = state.project;
  return drag_commit(
    state,
    quad_key(selection),
    set_selection_quad(current, selection, quad),
    () => (startQuad ? set_selection_quad(current, selection, startQuad) : current),
    { alwaysRecord: true },
  );
}

export function updateSurfaceSourceUvPreview(state: ProjectState, surfaceId: string, quad: Quad): ProjectState {
  return drag_preview(state, `sourceUv:${surfaceId}`, set_surface_field(state.project, "sourceUv", [{ targetId: surfaceId, transform: quad }]));
}

export function updateSurfaceSourceUv(state: ProjectState, surfaceId: string, quad: Quad, startQuad: Quad): ProjectState {
  const current = state.project;
  return drag_commit(
    state,
    `sourceUv:${surfaceId}`,
    set_surface_field(current, "sourceUv", [{ targetId: surfaceId, transform: quad }]),
    () => set_surface_field(current, "sourceUv", [{ targetId: surfaceId, transform: startQuad }]),
    { alwaysRecord: true },
  );
}

function surface_list_preview(state: ProjectState, field: "sourceUv" | "outputTransform", entries: readonly TargetQuad[]): ProjectState {
  const key = list_key(field, entries.map((entry) => entry.targetId));
  return drag_preview(state, key, set_surface_field(state.project, field, entries));
}

function surface_list_commit(state: ProjectState, field: "sourceUv" | "outputTransform", entries: readonly TargetQuadEdit[]): ProjectState {
  const current = state.project;
  const key = list_key(field, entries.map((entry) => entry.targetId));
  return drag_commit(state, key, set_surface_field(current, field, entries), () => set_surface_field(current, field, previous_of(entries)), { alwaysRecord: true });
}

export function updateSurfaceSourceUvsPreview(state: ProjectState, entries: readonly TargetQuad[]): ProjectState {
  return surface_list_preview(state, "sourceUv", entries);
}

export function updateSurfaceSourceUvs(state: ProjectState, entries: readonly TargetQuadEdit[]): ProjectState {
  return surface_list_commit(state, "sourceUv", entries);
}

export function updateSurfaceOutputTransformsPreview(state: ProjectState, entries: readonly TargetQuad[]): ProjectState {
  return surface_list_preview(state, "outputTransform", entries);
}

export function updateSurfaceOutputTransforms(state: ProjectState, entries: readonly TargetQuadEdit[]): ProjectState {
  return surface_list_commit(state, "outputTransform", entries);
}

function set_selection_quads(project: Project, entries: readonly SelectionQuad[]): Project {
  return entries.reduce((current, entry) => set_selection_quad(current, entry.selection, entry.transform), project);
}

const multi_key = (entries: readonly SelectionQuad[]) => list_key("quads", entries.map((e) => `${e.selection.type}:${e.selection.id}`));

export function updateMultipleQuadTransformsPreview(state: ProjectState, entries: readonly SelectionQuad[]): ProjectState {
  return drag_preview(state, multi_key(entries), set_selection_quads(state.project, entries));
}

export function updateMultipleQuadTransforms(state: ProjectState, entries: readonly SelectionQuadEdit[]): ProjectState {
  const current = state.project;
  return drag_commit(
    state,
    multi_key(entries),
    set_selection_quads(current, entries),
    () => set_selection_quads(current, entries.map((e) => ({ selection: e.selection, transform: e.previousTransform }))),
    { alwaysRecord: true },
  );
}
