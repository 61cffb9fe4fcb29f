// The editor's services for its panels: the native action runner, the menu
// and key commands, the project files and the transport.
import { createContext, useContext, type ReactNode } from "react";
import type { EditorCommands } from "./editor_commands";
import type { RunNativeAction } from "./native_action";
import type { ProjectFileCommands } from "./project_files";
import type { EditorTransport } from "../engine/editor_transport";

export interface EditorServices {
  run_native_action: RunNativeAction;
  commands: EditorCommands;
  files: ProjectFileCommands;
  transport: EditorTransport;
  // the proxy queue and the job list shown in the menu bar start afresh
  reset_proxy_work(): void;
}

const EditorServicesContext = createContext<EditorServices | null>(null);

export function EditorServicesProvider({ services, children }: { services: EditorServices; children?: ReactNode }) {
  return <EditorServicesContext.Provider value={services}>{children}</EditorServicesContext.Provider>;
}

export function useEditorServices(): EditorServices {
  const services = useContext(EditorServicesContext);
  if (!services) throw new Error("useEditorServices must be used inside EditorServicesProvider");
  return services;
}
