// The preset media the program ships, imported into the library once at
// start-up. The analysis races a time limit so that a stuck probe never keeps
// the editor hidden behind the splash.
import type { FileMediaItem } from "../project/model";
import { projectStore, type ProjectStore } from "../project/store";
import { invoke, native_runtime_available } from "../shell/host";
import { analyzeNativeMediaPathInputs, type PresetMediaEntry } from "./import";

export const PRESET_ANALYSIS_LIMIT_MS = 20_000;

let presetList: PresetMediaEntry[] = [];

/** The list the start-up import found, for "Start with preset". */
export function remembered_preset_media(): PresetMediaEntry[] {
  return presetList;
}

export async function list_preset_media(): Promise<PresetMediaEntry[]> {
  const list = await invoke<PresetMediaEntry[]>("list_preset_media");
  presetList = Array.isArray(list) ? list : [];
  return presetList;
}

async function analysis_within_limit(entries: PresetMediaEntry[], limitMs: number): Promise<FileMediaItem[]> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timedOut = new Promise<FileMediaItem[]>((resolve) => {
    timer = setTimeout(() => {
      console.warn("analyzeNativeMediaPaths timed out after 20 seconds.");
      resolve([]);
    }, limitMs);
  });
  const analysis = analyzeNativeMediaPathInputs(entries).then(
    (items) => {
      console.info("analyzeNativeMediaPathInputs resolved successfully with:", items);
      return items;
    },
    (error: unknown) => {
      console.error("analyzeNativeMediaPathInputs rejected with:", error);
      return [] as FileMediaItem[];
    },
  );
  try {
    return await Promise.race([analysis, timedOut]);
  } finally {
    clearTimeout(timer);
  }
}

/**
 * Lists and imports the preset media; settles when they are in or have been
 * given up, never rejects. The caller then shows the window.
 */
export async function import_preset_media_at_startup(store: ProjectStore = projectStore, limitMs = PRESET_ANALYSIS_LIMIT_MS): Promise<void> {
  if (!native_runtime_available()) return;
  try {
    const entries = await list_preset_media();
    console.info("Starting analysis of preset media paths...", entries);
    const items = await analysis_within_limit(entries, limitMs);
    if (items.length === 0) {
      console.warn("Preset media import skipped or timed out; no items parsed.");
      return;
    }
    store.importMediaItems(items, { selectImported: false });
    console.info("Preset media items analyzed & imported:", items.length);
  } catch (error) {
    console.error("Failed to import preset media:", error);
  }
}
