// The editor's one transport, shared by the preview, the timeline, the menus
// and the shortcuts.
import { createContext, useContext, useEffect, useState, useSyncExternalStore, type ReactNode } from "react";
import type { ProjectStore } from "../project/store";
import { create_editor_transport, type EditorTransport, type TransportState } from "./editor_transport";

const EditorTransportContext = createContext<EditorTransport | null>(null);

export function EditorTransportProvider({ store, children }: { store: ProjectStore; children?: ReactNode }) {
  const [transport] = useState(() => create_editor_transport(store));
  useEffect(() => {
    transport.start();
    return () => transport.stop();
  }, [transport]);
  return <EditorTransportContext.Provider value={transport}>{children}</EditorTransportContext.Provider>;
}

export function useEditorTransport(): EditorTransport {
  const transport = useContext(EditorTransportContext);
  if (!transport) throw new Error("useEditorTransport must be used inside EditorTransportProvider");
  return transport;
}

/** Rate, loop, scrubbing and freeze time; re-renders when one of them changes. */
export function useTransportState(): TransportState {
  const transport = useEditorTransport();
  return useSyncExternalStore(transport.subscribe, transport.getState, transport.getState);
}
