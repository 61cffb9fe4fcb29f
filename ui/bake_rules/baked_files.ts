// Which baked videos are known to exist. A bake record can outlive its file
// (the bake cache was cleared, the file was deleted); an output whose file is
// gone must show the live picture, not a video element with nothing in it.
// Unchecked paths count as present until a check or a failed load says not.
import { create_external_store } from "../project/external_store";
import { invoke, native_runtime_available } from "../host/host";

export type BakedFileState = "present" | "missing";

export interface BakedFilesState {
  files: ReadonlyMap<string, BakedFileState>;
}

export const bakedFilesStore = create_external_store<BakedFilesState>({ files: new Map() });

// The bake (its record's finishing time) each path was last asked for: a
// re-bake writes the same path, and a file found missing before may exist now.
const askedFor = new Map<string, string | undefined>();

function set_file(path: string, state: BakedFileState): void {
  bakedFilesStore.setState((current) => {
    if (current.files.get(path) === state) return current;
    const files = new Map(current.files);
    files.set(path, state);
    return { files };
  });
}

export function baked_file_exists(path: string): boolean {
  return bakedFilesStore.getState().files.get(path) !== "missing";
}

export function baked_file_checked(path: string): boolean {
  return bakedFilesStore.getState().files.has(path);
}

/** A video element that cannot load the file says so. */
export function report_baked_file_missing(path: string): void {
  set_file(path, "missing");
}

/** A bake that just finished wrote the file. */
export function report_baked_file_present(path: string): void {
  set_file(path, "present");
}

/** Asks the host once; without the host nothing is known and nothing changes. */
export async function check_baked_file(path: string): Promise<void> {
  if (!native_runtime_available()) return;
  try {
    set_file(path, (await invoke<boolean>("media_path_exists", { path })) === true ? "present" : "missing");
  } catch (error) {
    console.error("Failed to check baked output file:", error);
  }
}

/** Asks the host about a ready bake's file unless it was asked for that bake already. */
export function check_baked_file_of(path: string, finishedAt: string | undefined): void {
  if (baked_file_checked(path) && askedFor.has(path) && askedFor.get(path) === finishedAt) return;
  askedFor.set(path, finishedAt);
  void check_baked_file(path);
}

/** After the bake cache was cleared every known path is asked again. */
export async function recheck_baked_files(): Promise<void> {
  await Promise.all([...bakedFilesStore.getState().files.keys()].map(check_baked_file));
}
