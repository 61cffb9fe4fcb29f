// Which timeline the editor shows: the all-surface timeline while no surface
// is selected and the selection is neither a sequence nor a timeline item,
// else the active sequence.
import { build_all_surface_sequence, type AllSurfaceOverrides } from "../project/all_surface";
import type { Project, Sequence } from "../project/model";
import { active_sequence, is_timeline_selection, type Selection } from "../project/selection";

export function shows_all_surface_timeline(selection: Selection, selectedSurfaceIds: readonly string[]): boolean {
  return selectedSurfaceIds.length === 0 && selection.type !== "sequence" && !is_timeline_selection(selection);
}

export interface ShownTimeline {
  sequence: Sequence | null;
  allSurface: boolean;
}

export function shown_timeline(
  project: Project,
  selection: Selection,
  selectedSurfaceIds: readonly string[],
  overrides: AllSurfaceOverrides = {},
): ShownTimeline {
  const active = active_sequence(project) ?? null;
  if (!shows_all_surface_timeline(selection, selectedSurfaceIds)) return { sequence: active, allSurface: false };
  if (project.surfaces.length === 0) return { sequence: null, allSurface: false };
  const all = build_all_surface_sequence(project, overrides);
  return all ? { sequence: all, allSurface: true } : { sequence: active, allSurface: false };
}
