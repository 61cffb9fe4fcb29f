// Whether the native engine can draw the show: output windows render
// natively only when every video on an enabled layer has a HAP version; a
// native bake also refuses image clips and names the clip that stops it.
import type { FileMediaItem, MediaItem, Project, Sequence } from "../project/model";

function has_native_version(item: MediaItem | undefined): item is FileMediaItem {
  return item?.type === "video" && item.nativeOptimizedStatus === "available" && !!item.nativeOptimizedPath;
}

export function native_render_eligible(project: Project, engineOn: boolean): boolean {
  if (!engineOn || !project.surfaces.some((surface) => surface.enabled !== false)) return false;
  const items = new Map(project.mediaItems.map((item) => [item.id, item]));
  return project.sequences.every((sequence) =>
    sequence.videoLayers.every(
      (layer) => !layer.enabled || layer.clips.every((clip) => clip.type !== "video" || has_native_version(items.get(clip.mediaItemId))),
    ),
  );
}

export type NativeBakeEligibility = { eligible: true; sourcePaths: string[] } | { eligible: false; reason: string };

export function check_native_bake_eligibility(project: Project, sequence: Sequence): NativeBakeEligibility {
  const byId = new Map(project.sequences.map((s) => [s.id, s]));
  const items = new Map(project.mediaItems.map((item) => [item.id, item]));
  const examined = [sequence];
  for (const surface of project.surfaces) {
    const source = surface.enabled && surface.sourceSequenceId !== undefined ? byId.get(surface.sourceSequenceId) : undefined;
    if (source) examined.push(source);
  }
  const paths = new Set<string>();
  for (const s of examined) {
    for (const layer of s.videoLayers) {
      if (!layer.enabled) continue;
      for (const clip of layer.clips) {
        if (clip.type === "image") return { eligible: false, reason: `image-clip:${clip.mediaItemId}` };
        if (clip.type !== "video") continue;
        const item = items.get(clip.mediaItemId);
        if (!item || item.type !== "video") return { eligible: false, reason: `missing-video:${clip.mediaItemId}` };
        if (!has_native_version(item) || !item.nativeOptimizedKind || item.nativeOptimizedKind === "none") {
          return { eligible: false, reason: `native-optimized-path-unavailable:${item.id}` };
        }
        paths.add(item.nativeOptimizedPath!);
      }
    }
  }
  return { eligible: true, sourcePaths: [...paths].sort() };
}
