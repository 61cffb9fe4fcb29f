// One hidden video element per key, shared by the views that draw it. An
// element is freed one task after its last release, so a view that rebuilds
// its layers keeps its decoded state.
import { mute_video_element } from "./playback_clock";

export interface PooledVideo {
  element: HTMLVideoElement;
  refCount: number;
  releaseTimer: ReturnType<typeof setTimeout> | null;
  sourceUrl: string;
}

const pool = new Map<string, PooledVideo>();

/** Different views, sources and clips never share an element; one view re-rendering does. */
export function media_element_key(scope: string, sequenceId: string, targetKey: string, clipId: string, url: string): string {
  return [scope, sequenceId, targetKey, clipId, url].join(":");
}

function create_element(url: string): HTMLVideoElement {
  const video = document.createElement("video");
  video.className = "preview-texture-source";
  video.crossOrigin = "anonymous";
  mute_video_element(video);
  video.playsInline = true;
  video.preload = "auto";
  video.src = url;
  Object.assign(video.style, { position: "fixed", width: "0px", height: "0px", opacity: "0", pointerEvents: "none" });
  document.body.append(video);
  video.load();
  return video;
}

/** The entry for the key (its source is not compared with url once it exists). */
export function acquire_pooled_video(key: string, url: string): PooledVideo {
  const existing = pool.get(key);
  if (existing) {
    if (existing.releaseTimer !== null) clearTimeout(existing.releaseTimer);
    existing.releaseTimer = null;
    existing.refCount += 1;
    return existing;
  }
  const entry: PooledVideo = { element: create_element(url), refCount: 1, releaseTimer: null, sourceUrl: url };
  pool.set(key, entry);
  return entry;
}

export function release_pooled_video(key: string): void {
  const entry = pool.get(key);
  if (!entry || entry.refCount === 0) return;
  entry.refCount -= 1;
  if (entry.refCount > 0) return;
  entry.releaseTimer = setTimeout(() => {
    if (pool.get(key) !== entry || entry.refCount > 0) return;
    const video = entry.element;
    video.pause();
    // Dropping the source and loading frees the decoder.
    video.removeAttribute("src");
    video.load();
    video.remove();
    pool.delete(key);
  }, 0);
}
