// The timeline and preview sequences for React, kept by identity while the
// parts of the store they follow stay the same.
import { useMemo } from "react";
import type { Sequence } from "../project/model";
import { useProjectStore } from "../project/use_project_store";
import { preview_sequence, timeline_view, type TimelineView } from "./editor_views";

export interface EditorViews extends TimelineView {
  previewSequence: Sequence | null;
}

export function useEditorViews(): EditorViews {
  const project = useProjectStore((state) => state.project);
  const selection = useProjectStore((state) => state.selection);
  const selectedSurfaceIds = useProjectStore((state) => state.selectedSurfaceIds);
  return useMemo(() => {
    const state = { project, selection, selectedSurfaceIds };
    const view = timeline_view(state);
    return { ...view, previewSequence: preview_sequence(state, view) };
  }, [project, selection, selectedSurfaceIds]);
}
