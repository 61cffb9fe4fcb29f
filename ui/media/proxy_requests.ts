// Which proxies the editor needs: the heights the preview and the outputs
// play at, for the videos that some timeline uses.
import type { FileMediaItem, Output, Project, RenderQuality } from "../project/model";
import { proxy_height_of_quality } from "../preview/render_quality";

/** The editor preview's quality: automatic, or one fixed level. */
export type PreviewQualityChoice = "auto" | RenderQuality;

/** Heights in first-seen order: the preview's, then each output's render quality. */
export function playback_proxy_heights(preview: PreviewQualityChoice, outputs: readonly Output[], outputQualitySetting: RenderQuality = "full"): number[] {
  const heights: number[] = preview === "auto" ? [720, 360, 240] : [];
  if (preview !== "auto") {
    const height = proxy_height_of_quality(preview);
    if (height !== null) heights.push(height);
  }
  for (const output of outputs) {
    const height = proxy_height_of_quality(output.renderQuality ?? outputQualitySetting);
    if (height !== null) heights.push(height);
  }
  return [...new Set(heights)];
}

/** Alpha items always get a 720-line proxy besides the playback heights. */
export function alpha_proxy_heights(playback: readonly number[]): number[] {
  return [...new Set([...playback, 720])];
}

/** The video items that a clip of any sequence refers to, in library order. */
export function used_video_media_items(project: Project): FileMediaItem[] {
  const used = new Set<string>();
  for (const sequence of project.sequences) {
    for (const layer of sequence.videoLayers) {
      for (const clip of layer.clips) if ("mediaItemId" in clip) used.add(clip.mediaItemId);
      for (const clip of layer.audioClips) used.add(clip.mediaItemId);
    }
    for (const layer of sequence.audioLayers) for (const clip of layer.clips) used.add(clip.mediaItemId);
  }
  return project.mediaItems.filter((item): item is FileMediaItem => item.type === "video" && used.has(item.id));
}

const PROXY_KEYS = [
  "proxyStatus", "alphaProxyStatus", "editorProxyStatus", "editorAlphaProxyStatus",
  "proxy720Path", "proxy360Path", "proxy240Path", "alphaProxy720Path", "alphaProxy360Path", "alphaProxy240Path",
  "editorProxy240Path", "editorAlphaProxy240Path",
] as const;

/** Changes exactly when the queue's inputs for these items change. */
export function proxy_request_signature(items: readonly FileMediaItem[], playback: readonly number[]): string {
  return JSON.stringify([playback, items.map((item) => [item.id, item.path, item.height, item.hasAlpha === true, ...PROXY_KEYS.map((key) => item[key] ?? null)])]);
}

/** What the HAP conversions watch of the used items. */
export function hap_request_signature(items: readonly FileMediaItem[]): string {
  return JSON.stringify(items.map((item) => [item.id, item.path, item.nativeOptimizedStatus, item.nativeOptimizedPath ?? null, item.nativeOptimizedKind]));
}
