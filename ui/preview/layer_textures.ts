// When a layer's source is uploaded again, and what a video presents between
// uploads. The decisions read the elements but touch no GL state.

export type LayerSource = HTMLVideoElement | HTMLImageElement | HTMLCanvasElement;

export interface LayerTexture {
  texture: WebGLTexture;
  hasFrame: boolean;
  lastError: number | null;
  lastUploadedWidth: number;
  lastUploadedHeight: number;
  lastUploadedTime: number;
  lastUploadedPresentedFrames: number;
  lastUploadedVideoFrameBucket: number;
  /** The frame number of its last use. */
  usedAt: number;
}

const is_video = (source: LayerSource): source is HTMLVideoElement => source.tagName === "VIDEO";
const is_image = (source: LayerSource): source is HTMLImageElement => source.tagName === "IMG";

export function layer_source_kind(source: LayerSource): "video" | "image" | "canvas" {
  return is_video(source) ? "video" : is_image(source) ? "image" : "canvas";
}

export function as_video(source: LayerSource | null | undefined): HTMLVideoElement | null {
  return source && is_video(source) ? source : null;
}

export function layer_texture_key(clipId: string, source: LayerSource): string {
  const kind = layer_source_kind(source);
  if (kind === "canvas") return `canvas:${clipId}`;
  const media = source as HTMLVideoElement | HTMLImageElement;
  return `${kind}:${clipId}:${media.currentSrc || media.src}`;
}

/** A video at its natural end is not drawn. */
export function video_at_end(video: HTMLVideoElement): boolean {
  if (video.ended) return true;
  const duration = video.duration;
  return Number.isFinite(duration) && duration > 0 && video.currentTime >= duration - 0.001;
}

export function source_size(source: LayerSource): { width: number; height: number } {
  switch (layer_source_kind(source)) {
    case "video":
      return { width: (source as HTMLVideoElement).videoWidth, height: (source as HTMLVideoElement).videoHeight };
    case "image":
      return { width: (source as HTMLImageElement).naturalWidth, height: (source as HTMLImageElement).naturalHeight };
    default:
      return { width: (source as HTMLCanvasElement).width, height: (source as HTMLCanvasElement).height };
  }
}

export function source_ready(source: LayerSource): boolean {
  const { width, height } = source_size(source);
  switch (layer_source_kind(source)) {
    case "video": {
      const video = source as HTMLVideoElement;
      // The frame at the current position is all a draw needs; a playing
      // element may report no more than that all along (WebKit does).
      return !video.error && video.readyState >= HTMLMediaElement.HAVE_CURRENT_DATA && width > 0 && height > 0;
    }
    case "image":
      return (source as HTMLImageElement).complete && width > 0;
    default:
      return width > 0 && height > 0;
  }
}

/** Ready to draw this frame: a source that is ready and no video in the middle of a seek. */
export function media_layer_ready(source: LayerSource | null | undefined): boolean {
  if (!source || !source_ready(source)) return false;
  return !(is_video(source) && source.seeking);
}

export type UploadDecision =
  | { upload: true }
  | {
      upload: false;
      reason:
        | "source-not-ready"
        | "image-frame-already-uploaded"
        | "video-seeking"
        | "no-new-presented-frame"
        | "no-new-video-time-bucket"
        | "same-video-time";
    };

export interface UploadContext {
  bake: boolean;
  playing: boolean;
  /** Presented-frame count of the video's frame tracker, or null where there is none. */
  presentedFrames: number | null;
}

export const VIDEO_TIME_STEP_S = 0.001;

export function video_frame_bucket(time: number): number {
  return Math.floor(time * 30);
}

export function upload_decision(source: LayerSource, texture: LayerTexture | undefined, context: UploadContext): UploadDecision {
  if (!source_ready(source)) return { upload: false, reason: "source-not-ready" };
  const { width, height } = source_size(source);
  if (!texture || !texture.hasFrame || texture.lastUploadedWidth !== width || texture.lastUploadedHeight !== height) return { upload: true };
  const kind = layer_source_kind(source);
  // Text canvases change without telling anyone.
  if (kind === "canvas") return { upload: true };
  if (kind === "image") return { upload: false, reason: "image-frame-already-uploaded" };
  const video = source as HTMLVideoElement;
  if (video.seeking) return { upload: false, reason: "video-seeking" };
  if (context.bake) return { upload: true };
  const moved = Math.abs(video.currentTime - texture.lastUploadedTime) > VIDEO_TIME_STEP_S;
  if (context.playing || !video.paused) {
    if (moved) return { upload: true };
    if (context.presentedFrames !== null) {
      return context.presentedFrames > texture.lastUploadedPresentedFrames ? { upload: true } : { upload: false, reason: "no-new-presented-frame" };
    }
    return video_frame_bucket(video.currentTime) > texture.lastUploadedVideoFrameBucket ? { upload: true } : { upload: false, reason: "no-new-video-time-bucket" };
  }
  if (moved) return { upload: true };
  // A paused element can present its frame after it reported itself ready
  // (the first frame, or the end of a seek): take it when it arrives.
  if (context.presentedFrames !== null && context.presentedFrames > texture.lastUploadedPresentedFrames) return { upload: true };
  return { upload: false, reason: "same-video-time" };
}

// Per-frame video callbacks, where the browser has them.
type FrameCallbackVideo = HTMLVideoElement & {
  requestVideoFrameCallback(callback: (now: number, metadata: { presentedFrames: number }) => void): number;
  cancelVideoFrameCallback(handle: number): void;
};

const has_frame_callbacks = (video: HTMLVideoElement): video is FrameCallbackVideo =>
  typeof (video as Partial<FrameCallbackVideo>).requestVideoFrameCallback === "function";

export interface VideoFrameTracker {
  readonly presentedFrames: number;
  cancel(): void;
}

/**
 * Counts the element's presented frames, so that a frame is uploaded once.
 * The upload takes the element itself, its frame at drawing time: a copy
 * taken when the frame was presented costs as much as the upload again
 * (WebKit converts the frame either way) and is older by the time it is drawn.
 */
export function track_video_frames(video: HTMLVideoElement): VideoFrameTracker | null {
  if (!has_frame_callbacks(video)) return null;
  let presentedFrames = -1;
  let cancelled = false;
  let handle = 0;
  const on_frame = (_now: number, metadata: { presentedFrames: number }) => {
    if (cancelled) return;
    presentedFrames = metadata.presentedFrames;
    handle = video.requestVideoFrameCallback(on_frame);
  };
  handle = video.requestVideoFrameCallback(on_frame);
  return {
    get presentedFrames() {
      return presentedFrames;
    },
    cancel() {
      cancelled = true;
      video.cancelVideoFrameCallback(handle);
    },
  };
}
