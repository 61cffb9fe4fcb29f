// The sequence a selected surface shows, with the surface as a projection target.
import type { Project, Sequence } from "../project/model";
import { active_sequence, type Selection } from "../project/selection";
import { projection_target, type ProjectionTarget } from "./projection_target";

export function surface_view_target(project: Project, selection: Selection): { sequence: Sequence; target: ProjectionTarget } | null {
  if (selection.type !== "projectionTarget") return null;
  const surface = project.surfaces.find((candidate) => candidate.id === selection.id);
  if (!surface) return null;
  const sequence = project.sequences.find((s) => s.id === surface.sourceSequenceId) ?? active_sequence(project);
  return sequence ? { sequence, target: projection_target(surface, sequence) } : null;
}
