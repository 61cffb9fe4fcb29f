// Which variant of the stage a selection shows: the plain sequence, or the
// surfaces projected onto the shared canvas, and with which guides.
import type { Project, Sequence } from "../project/model";
import { sequence_holding, type Selection } from "../project/selection";
import type { SidePane } from "./editor_views";

export type PreviewViewMode = "surface" | "sequence" | "output" | "workspace";

export interface PreviewViewFlags {
  mode: PreviewViewMode;
  isSplit: boolean;
  renderSurfaceProjections: boolean;
  useActiveSequenceAsSurfaceFallback: boolean;
  hideProjectionGuides: boolean;
  showEditingControls: boolean;
}

const CLIP_OR_LAYER = new Set(["videoLayer", "audioLayer", "visualClip", "audioClip"]);

/** The sequence itself, one of its layers, or a clip on them. */
export function selection_in_sequence(project: Project, selection: Selection, sequence: Sequence | null | undefined): boolean {
  if (!sequence) return false;
  if (selection.type === "sequence") return selection.id === sequence.id;
  return sequence_holding(project, selection)?.id === sequence.id;
}

/** A surface with a source opens its Input View: surface mode; a sequence opens the Sequence View: sequence mode. */
export function view_mode_override(pane: SidePane | null): "surface" | "sequence" | null {
  if (pane?.kind === "input-view") return "surface";
  if (pane?.kind === "sequence-view") return "sequence";
  return null;
}

export function view_mode_of_selection(selection: Selection, override: "surface" | "sequence" | null, selectionInActiveSequence: boolean): PreviewViewFlags {
  const mode: PreviewViewMode = override ?? (selection.type === "output" ? "output" : "workspace");
  const clipOrLayer = CLIP_OR_LAYER.has(selection.type);
  return {
    mode,
    isSplit: mode === "surface" || mode === "sequence",
    renderSurfaceProjections: mode === "surface" || mode === "output" || (mode === "sequence" && clipOrLayer) || (mode === "workspace" && !selectionInActiveSequence),
    useActiveSequenceAsSurfaceFallback: mode !== "output",
    hideProjectionGuides: mode === "workspace" && selectionInActiveSequence,
    showEditingControls: mode !== "sequence" || clipOrLayer,
  };
}
