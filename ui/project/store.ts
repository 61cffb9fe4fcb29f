// The editor's project store: one external store whose actions are bound
// pure functions of its state.
import { create_action_store, type BoundActions } from "./action_store";
import { project_actions } from "./actions";
import type { ExternalStore } from "./external_store";
import type { Project } from "./model";
import { create_initial_state, type ProjectState } from "./state";

export type ProjectActions = BoundActions<ProjectState, typeof project_actions>;

export type ProjectStore = ExternalStore<ProjectState> & ProjectActions;

export function create_project_store(initial: ProjectState = create_initial_state()): ProjectStore {
  return create_action_store(initial, project_actions);
}

/** The editor window's one store. */
export const projectStore: ProjectStore = create_project_store();

/** Calls `update` with the store's project now and after every change of it; returns the unsubscribe. */
export function follow_project(store: ProjectStore, update: (project: Project) => void): () => void {
  update(store.getState().project);
  return store.subscribe((state, previous) => {
    if (state.project !== previous.project) update(state.project);
  });
}
