// Which address a clip's media plays from in a script-side view (a proxy or
// the file itself), and the overlay texts that name those choices.
import type { ActiveVisualClip } from "../project/active_clips";
import { is_webm_path } from "../project/media";
import type { FileMediaItem, MediaItem, RenderQuality } from "../project/model";
import type { Translate } from "../i18n/translate";

type ProxyHeight = 720 | 360 | 240;

const has_alpha = (item: FileMediaItem) => item.hasAlpha === true;

function proxy_url(item: FileMediaItem, alpha: boolean, height: ProxyHeight): string | undefined {
  return alpha ? item[`alphaProxy${height}ObjectUrl`] : item[`proxy${height}ObjectUrl`];
}

// The proxy order of a quality; "own" is the item's own address.
function quality_order(quality: RenderQuality, alpha: boolean): (ProxyHeight | "own")[] {
  switch (quality) {
    case "240p":
      return [240, 360, "own"];
    case "360p":
      return [360, 720, 240, "own"];
    case "720p":
      return [720, 360, 240, "own"];
    default:
      return alpha ? [720, 360, 240, "own"] : ["own", 720, 360, 240];
  }
}

function editor_proxy(item: FileMediaItem): { url: string | undefined; status: FileMediaItem["editorProxyStatus"]; alpha: boolean } {
  return has_alpha(item)
    ? { url: item.editorAlphaProxy240ObjectUrl, status: item.editorAlphaProxyStatus, alpha: true }
    : { url: item.editorProxy240ObjectUrl, status: item.editorProxyStatus, alpha: false };
}

/** Ordered addresses to try, without empty or repeated entries. */
export function preview_source_candidates(item: MediaItem, quality: RenderQuality, isSeeking: boolean, useSeekingProxy: boolean): string[] {
  if (item.type === "sequence") return [];
  const own = item.objectUrl;
  const list: (string | undefined)[] = [];
  if (item.type !== "video") {
    list.push(own);
  } else if (isSeeking && useSeekingProxy) {
    const editor = editor_proxy(item);
    if (editor.url && editor.status !== "failed") list.push(editor.url);
    else if (item.editorProxyStatus === undefined && item.editorAlphaProxyStatus === undefined && !has_alpha(item)) list.push(item.proxy240ObjectUrl);
    list.push(own);
  } else if (has_alpha(item) && is_webm_path(item.path)) {
    list.push(own);
  } else {
    const alpha = has_alpha(item);
    const status = alpha ? item.alphaProxyStatus : item.proxyStatus;
    if (status === "ready") for (const entry of quality_order(quality, alpha)) list.push(entry === "own" ? own : proxy_url(item, alpha, entry));
    else list.push(own);
  }
  return [...new Set(list.filter((url): url is string => typeof url === "string" && url !== ""))];
}

export function preview_source_url(item: MediaItem, quality: RenderQuality, isSeeking: boolean, useSeekingProxy: boolean): string | undefined {
  return preview_source_candidates(item, quality, isSeeking, useSeekingProxy)[0];
}

const HAP_LABELS = {
  "hap-alpha": "preview.nativeHapAlpha",
  "hap-q-alpha": "preview.nativeHapQAlpha",
  "hap-q": "preview.nativeHapQ",
  "hap-r": "preview.nativeHapR",
  hap: "preview.nativeHap",
} as const;

function source_label(item: MediaItem | undefined, quality: RenderQuality, isSeeking: boolean, useSeekingProxy: boolean, nativeEngine: boolean, t: Translate): string {
  if (!item || item.type !== "video") return t("preview.originalVideo");
  if (isSeeking && useSeekingProxy) {
    const editor = editor_proxy(item);
    if (editor.url && editor.status !== "failed") return t(editor.alpha ? "preview.editorAlphaProxy" : "preview.editorProxy");
  }
  if (nativeEngine && item.runtimePlaybackMode === "native-optimized" && item.nativeOptimizedKind !== "none") return t(HAP_LABELS[item.nativeOptimizedKind]);
  const first = preview_source_url(item, quality, isSeeking, useSeekingProxy);
  for (const height of [240, 360, 720] as const) {
    if (first && first === item[`alphaProxy${height}ObjectUrl`]) return t("preview.alphaProxySource", `${height}p`);
    if (first && first === item[`proxy${height}ObjectUrl`]) return t("preview.proxySource", `${height}p`);
  }
  return t("preview.originalVideo");
}

const video_clips = (clips: readonly ActiveVisualClip[]) => clips.filter((active) => active.clip.type === "video");

/** "Proxy 720p x 2 + Original video (3 videos)" and the like. */
export function describe_preview_source(
  clips: readonly ActiveVisualClip[],
  quality: RenderQuality,
  isSeeking: boolean,
  useSeekingProxy: boolean,
  nativeEngine: boolean,
  t: Translate,
): string {
  const videos = video_clips(clips);
  if (videos.length === 0) return t("preview.noVideo");
  const counts = new Map<string, number>();
  for (const active of videos) {
    const label = source_label(active.mediaItem, quality, isSeeking, useSeekingProxy, nativeEngine, t);
    counts.set(label, (counts.get(label) ?? 0) + 1);
  }
  const text = [...counts].map(([label, count]) => (count > 1 ? `${label} x ${count}` : label)).join(" + ");
  return videos.length > 1 ? `${text} ${t("preview.videoCount", String(videos.length))}` : text;
}

/** A warning while alpha videos play from their own file because their proxy is pending or failed. */
export function alpha_proxy_warning(clips: readonly ActiveVisualClip[], quality: RenderQuality, isSeeking: boolean, useSeekingProxy: boolean): string | null {
  const affected = video_clips(clips)
    .map((active) => active.mediaItem)
    .filter((item): item is FileMediaItem => item?.type === "video" && has_alpha(item) && preview_source_url(item, quality, isSeeking, useSeekingProxy) === item.objectUrl);
  // n counts every alpha video playing from its own file.
  const n = affected.length;
  if (affected.some((item) => item.alphaProxyStatus === "failed")) {
    return n === 1 ? "Alpha proxy failed; preview uses original WebView media" : `Alpha proxy failed on ${n} videos; preview uses original WebView media`;
  }
  if (affected.some((item) => item.alphaProxyStatus === "pending")) {
    return n === 1 ? "Alpha proxy pending; preview uses original WebView media" : `Alpha proxy pending on ${n} videos; preview uses original WebView media`;
  }
  return null;
}
