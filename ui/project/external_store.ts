// A minimal external store: read the state, set it, subscribe to changes.
// An update's result is the whole next state, so a key that an update leaves
// out is gone from the store.

export type Listener<S> = (state: S, previous: S) => void;

export interface ExternalStore<S> {
  getState(): S;
  setState(update: S | ((state: S) => S)): void;
  subscribe(listener: Listener<S>): () => void;
}

export function create_external_store<S extends object>(initial: S): ExternalStore<S> {
  let state = initial;
  const listeners = new Set<Listener<S>>();
  return {
    getState: () => state,
    setState(update) {
      const next = typeof update === "function" ? update(state) : update;
      if (next === state) return;
      const previous = state;
      state = next;
      for (const listener of [...listeners]) listener(state, previous);
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
  };
}
