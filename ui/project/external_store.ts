// A minimal external store: read the state, set it, subscribe to changes.

export type Listener<S> = (state: S, previous: S) => void;

export interface ExternalStore<S> {
  getState(): S;
  setState(update: Partial<S> | ((state: S) => Partial<S> | S)): void;
  subscribe(listener: Listener<S>): () => void;
}

export function create_external_store<S extends object>(initial: S): ExternalStore<S> {
  let state = initial;
  const listeners = new Set<Listener<S>>();
  return {
    getState: () => state,
    setState(update) {
      const result = typeof update === "function" ? update(state) : update;
      if (result === state) return;
      const previous = state;
      state = { ...state, ...result };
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
