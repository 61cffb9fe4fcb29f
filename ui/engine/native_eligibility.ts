// Whether the native engine can draw the show: output windows render
// natively only when every video the enabled outputs can show has a HAP
// version (the first one that has none is named, with why); a native bake
// also refuses image clips and names the clip that stops it; an alpha WebM
// clip falls back to the page while native WebM alpha is off.
import { evaluate_active_visual_clips } from "../project/active_clips";
import { quad_bounds } from "../project/geometry";
import { is_webm_path } from "../project/media";
import { output_enabled, type FileMediaItem, type MediaItem, type Project, type Sequence, type Surface } from "../project/model";
import { surfaces_shown_on } from "../project/outputs";
import { active_sequence } from "../project/selection";

function has_native_version(item: MediaItem | undefined): item is FileMediaItem {
  return item?.type === "video" && item.nativeOptimizedStatus === "available" && !!item.nativeOptimizedPath;
}

/** Why a video keeps the output windows off the native render. */
export type NativeClipBlockReason = "missing" | "no-hap" | "converting";

/** What keeps the output windows off the native render; none when they render natively. */
export type NativeRenderBlock =
  | { kind: "engine-off" }
  | { kind: "no-surface" }
  | { kind: "clip"; reason: NativeClipBlockReason; clipId: string; sequenceId: string; mediaItemId: string; name: string };

/**
 * The sequences the enabled outputs can show: the sources of the surfaces on
 * each enabled output (the active sequence for a surface without one), and
 * the sequences nested in them on enabled layers.
 */
function sequences_on_outputs(project: Project): Sequence[] {
  const outputs = project.outputs.filter(output_enabled);
  const surfaces = new Set<Surface>(
    outputs.length === 0 ? surfaces_shown_on(project.surfaces, null) : outputs.flatMap((output) => surfaces_shown_on(project.surfaces, quad_bounds(output.transform))),
  );
  const byId = new Map(project.sequences.map((sequence) => [sequence.id, sequence]));
  const fallback = active_sequence(project);
  const found: Sequence[] = [];
  const visit = (sequence: Sequence | undefined) => {
    if (!sequence || found.includes(sequence)) return;
    found.push(sequence);
    for (const layer of sequence.videoLayers) {
      if (!layer.enabled) continue;
      for (const clip of layer.clips) if (clip.type === "sequence") visit(byId.get(clip.sequenceId));
    }
  };
  for (const surface of project.surfaces) {
    if (surfaces.has(surface)) visit((surface.sourceSequenceId !== undefined ? byId.get(surface.sourceSequenceId) : undefined) ?? fallback);
  }
  return found;
}

function clip_block_reason(item: MediaItem | undefined): NativeClipBlockReason {
  if (item?.type !== "video" || item.missing) return "missing";
  return item.nativeOptimizedStatus === "pending" ? "converting" : "no-hap";
}

export function native_render_block(project: Project, engineOn: boolean): NativeRenderBlock | null {
  if (!engineOn) return { kind: "engine-off" };
  if (!project.surfaces.some((surface) => surface.enabled !== false)) return { kind: "no-surface" };
  const items = new Map(project.mediaItems.map((item) => [item.id, item]));
  for (const sequence of sequences_on_outputs(project)) {
    for (const layer of sequence.videoLayers) {
      if (!layer.enabled) continue;
      for (const clip of layer.clips) {
        if (clip.type !== "video") continue;
        const item = items.get(clip.mediaItemId);
        if (has_native_version(item)) continue;
        const name = item?.name || clip.name || clip.mediaItemId;
        return { kind: "clip", reason: clip_block_reason(item), clipId: clip.id, sequenceId: sequence.id, mediaItemId: clip.mediaItemId, name };
      }
    }
  }
  return null;
}

export function native_render_eligible(project: Project, engineOn: boolean): boolean {
  return native_render_block(project, engineOn) === null;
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
