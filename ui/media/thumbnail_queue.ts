// Video card thumbnails: one frame from the middle of the clip, captured one
// at a time in idle time and kept for the page's life, so a long library
// never decodes many videos at once.
import { create_idle_worker } from "./idle";

export const THUMBNAIL_WIDTH = 80;
export const THUMBNAIL_HEIGHT = 45;
export const THUMBNAIL_LIMIT_MS = 8000;

/** What a capture gives: a frame, null when none could be drawn, or "unloadable" when the page could not load the file at all. */
export type Captured = string | null | "unloadable";
type Capture = (url: string) => Promise<Captured>;

interface Job {
  key: string;
  url: string;
  cancelled: boolean;
  done: (captured: Captured) => void;
}

const cache = new Map<string, string>();
let queue: Job[] = [];
let running: Job | null = null;
let capture: Capture = capture_video_frame;

export function cached_thumbnail(key: string): string | undefined {
  return cache.get(key);
}

let worker = create_worker();

function create_worker() {
  return create_idle_worker(500, () => {
    const job = queue.find((queued) => !queued.cancelled);
    queue = queue.filter((queued) => queued !== job && !queued.cancelled);
    if (!job) return null;
    running = job;
    return async () => {
      const captured = await capture(job.url).catch(() => null);
      running = null;
      if (job.cancelled) return;
      if (captured && captured !== "unloadable") cache.set(job.key, captured);
      job.done(captured);
    };
  });
}

/** Queues a capture; the answer cancels it (a running one then stores nothing). */
export function request_video_thumbnail(key: string, url: string, done: (captured: Captured) => void): () => void {
  const job: Job = { key, url, cancelled: false, done };
  queue.push(job);
  worker.schedule();
  return () => {
    job.cancelled = true;
    if (running !== job) queue = queue.filter((queued) => queued !== job);
  };
}

/** Loads the video, seeks to its middle and draws that frame small, as a PNG. */
export function capture_video_frame(url: string, limitMs = THUMBNAIL_LIMIT_MS): Promise<Captured> {
  const video = document.createElement("video");
  video.muted = true;
  video.playsInline = true;
  video.crossOrigin = "anonymous";
  video.preload = "metadata";
  return new Promise<Captured>((resolve) => {
    let finished = false;
    const finish = (value: Captured) => {
      if (finished) return;
      finished = true;
      clearTimeout(timer);
      video.removeAttribute("src");
      video.load();
      resolve(value);
    };
    const timer = setTimeout(() => finish(null), limitMs);
    // The element refused the file (a refused address, a format it cannot play).
    video.addEventListener("error", () => finish("unloadable"));
    video.addEventListener("loadedmetadata", () => {
      video.currentTime = Number.isFinite(video.duration) ? video.duration / 2 : 0;
    });
    video.addEventListener("seeked", () => {
      try {
        const canvas = document.createElement("canvas");
        canvas.width = THUMBNAIL_WIDTH;
        canvas.height = THUMBNAIL_HEIGHT;
        canvas.getContext("2d")?.drawImage(video, 0, 0, THUMBNAIL_WIDTH, THUMBNAIL_HEIGHT);
        finish(canvas.toDataURL("image/png"));
      } catch (error) {
        console.warn("Failed to capture media item preview frame:", error);
        finish(null);
      }
    });
    video.src = url;
  });
}

/** For tests: an empty queue and cache, and a capture of the test's own. */
export function reset_thumbnail_queue_for_tests(fake?: Capture): void {
  cache.clear();
  queue = [];
  running = null;
  capture = fake ?? capture_video_frame;
  worker = create_worker();
}
