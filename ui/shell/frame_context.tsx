// React access to the editor frame's store: the frame provides it, panels
// read it through selectors.
import { createContext, useContext, type ReactNode } from "react";
import { useStoreSelector } from "../project/use_project_store";
import type { FrameState, FrameStore } from "./frame_store";

const FrameStoreContext = createContext<FrameStore | null>(null);

export function FrameStoreProvider({ store, children }: { store: FrameStore; children?: ReactNode }) {
  return <FrameStoreContext.Provider value={store}>{children}</FrameStoreContext.Provider>;
}

export function useFrameStore(): FrameStore {
  const store = useContext(FrameStoreContext);
  if (!store) throw new Error("useFrameStore must be used inside FrameStoreProvider");
  return store;
}

/** Re-renders when the selected value changes (by identity). */
export function useFrame<T>(selector: (state: FrameState) => T): T {
  return useStoreSelector(useFrameStore(), selector);
}
