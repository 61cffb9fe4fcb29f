// Whether the native engine can draw the show: output windows render
// natively only when every video on an enabled layer has a HAP version; a
// native bake also refuses image clips and names the clip that stops it; an
// alpha WebM clip falls back to the page while native WebM alpha is off.
import { evaluate_active_visual_clips } from "../project/active_clips";
import { is_webm_path } from "../project/media";
import type { FileMediaItem, MediaItem, Project, Sequence, Surface } from "../project/model";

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

export interface WebmAlphaFallback {
  reason: "webm-alpha-native-disabled";
  clip: { alphaMode?: string; clipId: string; mediaId: string; path: string; selectedSource: "alpha-proxy" | "original"; sequenceId: string };
}

function needs_webm_alpha_path(item: FileMediaItem): boolean {
  if (!is_webm_path(item.path)) return false;
  const alphaProxyPath = item.alphaProxy720Path ?? item.alphaProxy360Path ?? item.alphaProxy240Path;
  if (item.path.toLowerCase().includes("preset-media") || alphaProxyPath || item.alphaMode === "unknown") return true;
  return item.hasAlpha === true || (item.alphaMode !== undefined && item.alphaMode !== "none") || (item.alphaProxyStatus ?? "none") !== "none";
}

/** The first alpha WebM clip that the native engine must not draw while its native output is off. */
export function webm_alpha_native_fallback(
  surfaces: readonly Surface[],
  sequence: Sequence | null | undefined,
  time: number,
  mediaItems: readonly MediaItem[],
  sequences: readonly Sequence[],
  nativeWebmAlphaEnabled: boolean,
): WebmAlphaFallback | null {
  if (nativeWebmAlphaEnabled) return null;
  const searched: Sequence[] = sequence ? [sequence] : [];
  for (const surface of surfaces) {
    if (!surface.enabled) continue;
    const source = sequences.find((candidate) => candidate.id === surface.sourceSequenceId);
    if (source && !searched.includes(source)) searched.push(source);
  }
  for (const candidate of searched) {
    for (const active of evaluate_active_visual_clips(candidate, time, mediaItems, sequences)) {
      const item = active.mediaItem;
      if (active.clip.type !== "video" || item?.type !== "video" || !needs_webm_alpha_path(item)) continue;
      const proxyPath = item.alphaProxy720Path ?? item.alphaProxy360Path ?? item.alphaProxy240Path;
      const webmProxy = [item.alphaProxy720Path, item.alphaProxy360Path, item.alphaProxy240Path].some((path) => path !== undefined && is_webm_path(path));
      const clip: WebmAlphaFallback["clip"] = {
        clipId: active.clip.id,
        mediaId: item.id,
        path: proxyPath ?? item.path,
        selectedSource: item.alphaProxyStatus === "ready" && webmProxy ? "alpha-proxy" : "original",
        sequenceId: candidate.id,
      };
      if (item.alphaMode !== undefined) clip.alphaMode = item.alphaMode;
      return { reason: "webm-alpha-native-disabled", clip };
    }
  }
  return null;
}
