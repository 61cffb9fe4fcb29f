// Actions that record no undo entry: media imports, proxy and HAP results,
// bake records and display assignment. Undo and redo carry their effects.
import { output_enabled, type MediaItem, type OutputBake, type Project } from "./model";
import { map_same } from "./lists";
import { new_id } from "./numbers";
import { apply_output_patch } from "./outputs";
import { update_output } from "./project_updates";
import type { ProjectState } from "./state";

export function media_key(item: Pick<MediaItem, "path" | "name">): string {
  return `${item.path}:${item.name}`;
}

export function release_object_url(url: string | undefined): void {
  if (url && url.startsWith("blob:") && typeof URL !== "undefined" && typeof URL.revokeObjectURL === "function") {
    URL.revokeObjectURL(url);
  }
}

/** New items get new ids; duplicates of the library or of the batch are dropped and their blob URLs released. */
export function add_media_items(project: Project, items: readonly MediaItem[]): { project: Project; added: MediaItem[] } {
  const keys = new Set(project.mediaItems.map(media_key));
  const added: MediaItem[] = [];
  for (const item of items) {
    const key = media_key(item);
    if (keys.has(key)) {
      if (item.type !== "sequence") release_object_url(item.objectUrl);
      continue;
    }
    keys.add(key);
    added.push({ ...item, id: new_id() });
  }
  return { project: added.length > 0 ? { ...project, mediaItems: [...project.mediaItems, ...added] } : project, added };
}

export function importMediaItems(state: ProjectState, items: readonly MediaItem[], options: { selectImported?: boolean } = {}): ProjectState {
  const { project, added } = add_media_items(state.project, items);
  const last = added[added.length - 1];
  if (!last) return state;
  if (options.selectImported === false) return { ...state, project };
  const selection = { type: "mediaItem" as const, id: last.id };
  return { ...state, project, selection, focusedSelection: selection, selectedMediaItemIds: [last.id] };
}

export function updateMediaProxyByPath(state: ProjectState, path: string, patch: Partial<MediaItem>): ProjectState {
  const mediaItems = map_same(state.project.mediaItems, (item) =>
    item.type !== "sequence" && item.path === path ? ({ ...item, ...patch } as MediaItem) : item,
  );
  return mediaItems === state.project.mediaItems ? state : { ...state, project: { ...state.project, mediaItems } };
}

export function setOutputBake(state: ProjectState, outputId: string, bake: OutputBake): ProjectState {
  const project = update_output(state.project, outputId, (output) => apply_output_patch(output, { bake }));
  return project === state.project ? state : { ...state, project };
}

export function assignDefaultOutputDisplay(state: ProjectState, displayId: string): ProjectState {
  const { project } = state;
  if (project.outputs.some((output) => output.displayId === displayId)) return state;
  const target = project.outputs.find((output) => output_enabled(output) && output.displayId === undefined);
  if (!target) return state;
  return { ...state, project: update_output(project, target.id, (output) => ({ ...output, displayId })) };
}
