// The editor's one transport and native engine controller, shared by the
// preview, the timeline, the menus, the shortcuts and the settings.
import { createContext, useContext, useEffect, useMemo, useState, useSyncExternalStore, type ReactNode } from "react";
import type { RenderQuality, Sequence } from "../project/model";
import type { ProjectStore } from "../project/store";
import { merge_cache_ranges, type NativeCacheRange } from "./cache_ranges";
import { create_editor_transport, type EditorTransport, type TransportState } from "./editor_transport";
import { create_native_engine_controller, type NativeEngineController, type NativeEngineState } from "./native_engine_controller";

export interface EditorEngine {
  transport: EditorTransport;
  native: NativeEngineController;
}

const EditorEngineContext = createContext<EditorEngine | null>(null);

export function EditorEngineProvider({ store, children }: { store: ProjectStore; children?: ReactNode }) {
  const [engine] = useState<EditorEngine>(() => {
    const transport = create_editor_transport(store);
    return { transport, native: create_native_engine_controller(store, transport) };
  });
  useEffect(() => {
    engine.transport.start();
    engine.native.start();
    return () => {
      engine.native.stop();
      engine.transport.stop();
    };
  }, [engine]);
  return <EditorEngineContext.Provider value={engine}>{children}</EditorEngineContext.Provider>;
}

function useEditorEngine(): EditorEngine {
  const engine = useContext(EditorEngineContext);
  if (!engine) throw new Error("editor engine hooks must be used inside EditorEngineProvider");
  return engine;
}

export function useEditorTransport(): EditorTransport {
  return useEditorEngine().transport;
}

/** Rate, loop, scrubbing and freeze time; re-renders when one of them changes. */
export function useTransportState(): TransportState {
  const transport = useEditorTransport();
  return useSyncExternalStore(transport.subscribe, transport.getState, transport.getState);
}

export function useNativeEngine(): NativeEngineController {
  return useEditorEngine().native;
}

/** The whole engine state: re-renders on every diagnostics poll. */
export function useNativeEngineState(): NativeEngineState {
  const native = useNativeEngine();
  return useSyncExternalStore(native.subscribe, native.getState, native.getState);
}

/** One value of the engine state (a flag, a text: something that keeps its identity), re-rendering only when it changes. */
export function useNativeEngineValue<T>(select: (state: NativeEngineState) => T): T {
  const native = useNativeEngine();
  const read = () => select(native.getState());
  return useSyncExternalStore(native.subscribe, read, read);
}

/** The decoded ranges the timeline draws. */
export function useMergedCacheRanges(): NativeCacheRange[] {
  const { cacheRanges } = useNativeEngineState();
  return useMemo(() => merge_cache_ranges(cacheRanges), [cacheRanges]);
}

/** The frame tells the engine what the timeline shows (pass a memoised sequence). */
export function useNativeEngineView(timeline: Sequence | null, previewQuality: RenderQuality): void {
  const native = useNativeEngine();
  useEffect(() => native.setView({ timeline, previewQuality }), [native, timeline, previewQuality]);
}
