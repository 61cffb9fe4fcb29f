// Whether the project holds changes that would be lost: its document as it
// would be written, compared with the document as last saved, opened or
// made new. Compared, not flagged, so that an edit undone is no change and a
// change that bypasses the history (a drag's commit, media arriving) is one.
import type { Project } from "../project/model";
import { serialize_project_document } from "../project/project_file";

// The active sequence is where the editor was looking, not part of the show.
function comparable_text(project: Project): string {
  const document = { ...serialize_project_document(project).project };
  delete document.activeSequenceId;
  return JSON.stringify(document);
}

export interface SavedState {
  /** The project as saved or opened: it has nothing to lose. */
  mark_saved(project: Project): void;
  has_unsaved_changes(project: Project): boolean;
  /**
   * Runs a change that no user made (preset media arriving): a project that
   * had nothing to lose before it still has nothing to lose after it.
   */
  keep_saved_across(read: () => Project, change: () => void): void;
}

export function create_saved_state(initial: Project): SavedState {
  let saved = { project: initial, text: comparable_text(initial) };
  // The last answer, so that repeated asks of one project compare once.
  let checked: { project: Project; unsaved: boolean } | null = null;

  const has_unsaved_changes = (project: Project): boolean => {
    if (project === saved.project) return false;
    if (checked?.project !== project) checked = { project, unsaved: comparable_text(project) !== saved.text };
    return checked.unsaved;
  };
  const mark_saved = (project: Project): void => {
    saved = { project, text: comparable_text(project) };
    checked = null;
  };
  return {
    mark_saved,
    has_unsaved_changes,
    keep_saved_across(read, change) {
      const clean = !has_unsaved_changes(read());
      change();
      if (clean) mark_saved(read());
    },
  };
}
