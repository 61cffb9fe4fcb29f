// Whether an output window plays its output's baked video: the choice its
// page makes (a ready bake that still matches the project), asked by the
// editor, which then keeps the engine out of that window.
import type { Project } from "../project/model";
import { output_of_window } from "../project/outputs";
import { bake_check_sequence, bake_quality } from "../bake_rules/baked_output";
import { resolve_playable_baked_output } from "../bake_rules/use_baked_output";

export function window_plays_baked_output(project: Project, label: string): boolean {
  const output = output_of_window(project.outputs, label);
  const sequence = output ? bake_check_sequence(project, output) : undefined;
  if (!output || !sequence) return false;
  return resolve_playable_baked_output(output, sequence, bake_quality(output), project).reason === "ready";
}
