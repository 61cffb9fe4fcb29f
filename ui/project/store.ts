// The editor's project store: one external store whose actions are bound
// pure functions of its state.
import { project_actions } from "./actions";
import { create_external_store, type ExternalStore } from "./external_store";
import { create_initial_state, type ProjectState } from "./state";

type ActionTable = typeof project_actions;
type Rest<F> = F extends (state: ProjectState, ...args: infer A) => ProjectState ? A : never;

export type ProjectActions = { [K in keyof ActionTable]: (...args: Rest<ActionTable[K]>) => void };

export type ProjectStore = ExternalStore<ProjectState> & ProjectActions;

export function create_project_store(initial: ProjectState = create_initial_state()): ProjectStore {
  const store = create_external_store(initial);
  const bound = {} as Record<string, (...args: unknown[]) => void>;
  for (const [name, action] of Object.entries(project_actions)) {
    const pure = action as (state: ProjectState, ...args: unknown[]) => ProjectState;
    bound[name] = (...args) => store.setState((state) => pure(state, ...args));
  }
  return Object.assign(store, bound as ProjectActions);
}

/** The editor window's one store. */
export const projectStore: ProjectStore = create_project_store();
