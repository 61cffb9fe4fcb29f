// The editor's services for its panels: the native action runner, the menu
// and key commands, the project files, the transport and the settings actions.
import { createContext, useContext, type ReactNode } from "react";
import type { EditorCommands } from "./editor_commands";
import type { RunNativeAction } from "../host/native_action";
import type { ProjectFileCommands } from "./project_files";
import type { SettingsActions } from "./settings_actions";
import type { EditorTransport } from "../engine/editor_transport";

export interface EditorServices {
  run_native_action: RunNativeAction;
  commands: EditorCommands;
  files: ProjectFileCommands;
  transport: EditorTransport;
  settings: SettingsActions;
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
