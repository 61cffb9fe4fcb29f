// The timeline and preview sequences for React, kept by identity while the
// parts of the store they follow stay the same; during an all-surface clip
// drag they follow its overrides.
import { useProjectStore } from "../project/use_project_store";
import { useTimelineView } from "../timeline/view_store";
import { editor_views, type EditorViews } from "./editor_views";

export function useEditorViews(): EditorViews {
  const overrides = useTimelineView((view) => view.overrides);
  return useProjectStore((state) => editor_views(state, overrides));
}
