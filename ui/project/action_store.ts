// An external store with named actions: each is a pure function of the
// state, bound so that calling it replaces the state with its result.
import { create_external_store, type ExternalStore } from "./external_store";

type Action<S> = (state: S, ...args: never[]) => S;
type Rest<S, F> = F extends (state: S, ...args: infer A) => S ? A : never;

export type BoundActions<S, T> = { [K in keyof T]: (...args: Rest<S, T[K]>) => void };

export function create_action_store<S extends object, T extends Record<string, Action<S>>>(
  initial: S,
  actions: T,
): ExternalStore<S> & BoundActions<S, T> {
  const store = create_external_store(initial);
  const bound = {} as Record<string, (...args: unknown[]) => void>;
  for (const [name, action] of Object.entries(actions)) {
    const pure = action as (state: S, ...args: unknown[]) => S;
    bound[name] = (...args) => store.setState((state) => pure(state, ...args));
  }
  return Object.assign(store, bound as BoundActions<S, T>);
}
