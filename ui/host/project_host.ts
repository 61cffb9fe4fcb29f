// The project file's and the native sync's view of the host bridge.
import { asset_url_of_path, invoke, native_runtime_available } from "./host";
import type { Invoke } from "../project/native_timeline";
import type { ProjectFileHost } from "../project/project_file";

export function project_file_host(): ProjectFileHost {
  return {
    runtimeAvailable: native_runtime_available(),
    mediaPathExists: (path) => invoke<boolean>("media_path_exists", { path }),
    assetUrlOfPath: asset_url_of_path,
  };
}

export const host_invoke: Invoke = (command, args) => invoke(command, args);
