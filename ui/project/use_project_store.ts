// React access to the project store through a selector.
import { useCallback, useSyncExternalStore } from "react";
import type { ExternalStore } from "./external_store";
import type { ProjectState } from "./state";
import { projectStore } from "./store";

export function useStoreSelector<S, T>(store: ExternalStore<S>, selector: (state: S) => T): T {
  const subscribe = useCallback((onChange: () => void) => store.subscribe(onChange), [store]);
  return useSyncExternalStore(subscribe, () => selector(store.getState()), () => selector(store.getState()));
}

/** Re-renders when the selected value changes (by identity). */
export function useProjectStore<T>(selector: (state: ProjectState) => T): T {
  return useStoreSelector(projectStore, selector);
}
