// Frames of a video clip for its timeline strip, captured one strip at a time
// from a hidden muted video element and kept for the page's life.
import { clamp } from "../project/numbers";

export const FILMSTRIP_FRAME_WIDTH = 144;
export const FILMSTRIP_FRAME_HEIGHT = 81;
const JPEG_QUALITY = 0.72;
const EDGE = 0.05;
const CAPTURE_LIMIT_MS = 8000;

export function filmstrip_frame_count(duration: number): number {
  return duration >= 12 ? 3 : duration >= 4 ? 2 : 1;
}

/** Source times of the frames, kept 0.05 s inside the media. */
export function filmstrip_frame_times(duration: number, sourceIn: number, mediaDuration: number): number[] {
  const count = filmstrip_frame_count(duration);
  const first = Math.min(sourceIn, Math.max(0, mediaDuration - EDGE));
  const upper = Math.max(EDGE, mediaDuration - EDGE);
  return Array.from({ length: count }, (_, k) => {
    const ratio = count === 1 ? 0.5 : k / (count - 1);
    return clamp(first + Math.max(EDGE, duration * ratio), EDGE, upper);
  });
}

export interface FilmstripRequest {
  url: string;
  sourceIn: number;
  duration: number;
  /** The media item's own duration, used until the element knows better. */
  mediaDuration?: number;
}

export function filmstrip_key(request: FilmstripRequest): string {
  return `${request.url}|${request.sourceIn}|${request.duration}`;
}

const cache = new Map<string, string[]>();
const queue: { request: FilmstripRequest; done: (frames: string[]) => void; cancelled: boolean }[] = [];
let running = false;

export function cached_filmstrip(request: FilmstripRequest): string[] | undefined {
  return cache.get(filmstrip_key(request));
}

/** Queues a capture; the answer is an empty list on any failure. Returns a cancel function. */
export function request_filmstrip(request: FilmstripRequest, done: (frames: string[]) => void): () => void {
  const job = { request, done, cancelled: false };
  queue.push(job);
  void run_queue();
  return () => {
    job.cancelled = true;
  };
}

async function run_queue(): Promise<void> {
  if (running) return;
  running = true;
  try {
    for (let job = queue.shift(); job; job = queue.shift()) {
      if (job.cancelled) continue;
      const key = filmstrip_key(job.request);
      let frames = cache.get(key);
      if (!frames) {
        frames = await capture(job.request).catch(() => []);
        cache.set(key, frames);
      }
      if (!job.cancelled) job.done(frames);
    }
  } finally {
    running = false;
  }
}

function once(target: HTMLVideoElement, event: string, limit: Promise<never>): Promise<void> {
  const happened = new Promise<void>((resolve, reject) => {
    const ok = () => {
      target.removeEventListener("error", fail);
      resolve();
    };
    const fail = () => {
      target.removeEventListener(event, ok);
      reject(new Error("video failed to load"));
    };
    target.addEventListener(event, ok, { once: true });
    target.addEventListener("error", fail, { once: true });
  });
  return Promise.race([happened, limit]);
}

async function capture(request: FilmstripRequest): Promise<string[]> {
  const video = document.createElement("video");
  video.muted = true;
  video.playsInline = true;
  video.preload = "auto";
  video.crossOrigin = "anonymous";
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error("filmstrip capture timed out")), CAPTURE_LIMIT_MS);
  });
  limit.catch(() => {});
  try {
    video.src = request.url;
    await once(video, "loadeddata", limit);
    const mediaDuration = Number.isFinite(video.duration) && video.duration > 0 ? video.duration : (request.mediaDuration ?? 0);
    const canvas = document.createElement("canvas");
    canvas.width = FILMSTRIP_FRAME_WIDTH;
    canvas.height = FILMSTRIP_FRAME_HEIGHT;
    const context = canvas.getContext("2d");
    if (!context) return [];
    const frames: string[] = [];
    for (const time of filmstrip_frame_times(request.duration, request.sourceIn, mediaDuration)) {
      video.currentTime = time;
      await once(video, "seeked", limit);
      context.drawImage(video, 0, 0, FILMSTRIP_FRAME_WIDTH, FILMSTRIP_FRAME_HEIGHT);
      frames.push(canvas.toDataURL("image/jpeg", JPEG_QUALITY));
    }
    return frames;
  } finally {
    clearTimeout(timer);
    video.removeAttribute("src");
    video.load();
  }
}
