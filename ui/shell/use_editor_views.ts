// The timeline and preview sequences for React, kept by identity while the
// parts of the store they follow stay the same.
import { useProjectStore } from "../project/use_project_store";
import { editor_views, type EditorViews } from "./editor_views";

export function useEditorViews(): EditorViews {
  return useProjectStore(editor_views);
}
