// The background proxy queue: one job (one source, one proxy kind, several
// heights) at a time, proxies already on disk reused, results written into
// the media items, two failures per source and kind at most. A generation
// counter abandons everything queued or running when the caches are cleared
// or a new project starts. The user's cancel stops the running ffmpeg and
// holds the cancelled sources back until they are resumed.
import type { FileMediaItem, MediaItem, ProxyStatus } from "../project/model";
import { asset_url_of_path, invoke, native_runtime_available } from "../host/host";
import { load_media_info } from "./media_elements";
import { publish_proxy_jobs, type ProxyJobProgress } from "./media_jobs";

export type VideoProxyKind = "standard" | "alpha" | "editorStandard" | "editorAlpha";

type PathField = keyof FileMediaItem & `${string}Path`;
type UrlField = keyof FileMediaItem & `${string}ObjectUrl`;
type StatusField = "proxyStatus" | "alphaProxyStatus" | "editorProxyStatus" | "editorAlphaProxyStatus";

export const STATUS_FIELD: Record<VideoProxyKind, StatusField> = {
  standard: "proxyStatus",
  alpha: "alphaProxyStatus",
  editorStandard: "editorProxyStatus",
  editorAlpha: "editorAlphaProxyStatus",
};

function field_stem(kind: VideoProxyKind, height: number): string {
  if (kind === "editorStandard") return "editorProxy240";
  if (kind === "editorAlpha") return "editorAlphaProxy240";
  const size = height === 720 ? 720 : height === 360 ? 360 : 240;
  return kind === "alpha" ? `alphaProxy${size}` : `proxy${size}`;
}

export function proxy_fields(kind: VideoProxyKind, height: number): { path: PathField; url: UrlField } {
  const stem = field_stem(kind, height);
  return { path: `${stem}Path` as PathField, url: `${stem}ObjectUrl` as UrlField };
}

function kind_has_any_path(item: FileMediaItem, kind: VideoProxyKind): boolean {
  return [720, 360, 240].some((height) => item[proxy_fields(kind, height).path] !== undefined);
}

export const FAILURE_LIMIT = 2;
// A fresh proxy that a busy machine takes long to open is still playable: the
// limit only keeps a hung element from holding the queue.
export const PLAYABILITY_LIMIT_MS = 30_000;

interface Job {
  item: FileMediaItem;
  maxHeights: number[];
  proxyKind: VideoProxyKind;
  generation: number;
}

interface JobResult {
  maxHeight: number;
  objectUrl: string;
  path: string;
  ready: boolean;
  generated: boolean;
}

export type UpdateByPath = (path: string, patch: Partial<MediaItem>) => void;
/** The jobs to show, and how many videos are held back by a cancel. */
export type Publish = (jobs: ProxyJobProgress[], held: number) => void;

export interface ProxyQueueDeps {
  invoke: <T>(command: string, args: Record<string, unknown>) => Promise<T>;
  assetUrl: (path: string) => string;
  isDesktop: () => boolean;
  /** Whether a proxy plays: bounded, so one stuck element cannot hold the queue. */
  probePlayable: (url: string) => Promise<boolean>;
}

export async function probe_proxy_playable(url: string, limitMs = PLAYABILITY_LIMIT_MS): Promise<boolean> {
  const info = await load_media_info(url, "video", limitMs);
  return info !== null && (info.width ?? 0) > 0 && (info.height ?? 0) > 0;
}

const job_key = (kind: VideoProxyKind, path: string) => `${kind}:${path}`;

export function create_proxy_queue(deps: ProxyQueueDeps) {
  let queue: Job[] = [];
  let running = false;
  let generation = 0;
  let current: ProxyJobProgress | null = null;
  let jobKeys = new Set<string>();
  let failures = new Map<string, number>();
  let loop: Promise<void> = Promise.resolve();
  let lastPublish: Publish = publish_proxy_jobs;
  let running_job: Job | null = null;
  // The cancelled job whose ffmpeg has not answered yet, and what it showed.
  let stopping: { job: Job; progress: ProxyJobProgress } | null = null;
  // Cancelled jobs by key, with the heights asked of them since.
  let held = new Map<string, Job>();

  function publish(to: Publish = lastPublish): void {
    lastPublish = to;
    const list: ProxyJobProgress[] = stopping ? [{ ...stopping.progress }] : [];
    if (current && !list.some((entry) => entry.path === current!.path)) list.push({ ...current });
    for (const job of queue) {
      if (list.some((entry) => entry.path === job.item.path)) continue;
      list.push({ path: job.item.path, name: job.item.name, status: "pending", totalTasks: job.maxHeights.length, completedTasks: 0 });
    }
    to(list, new Set([...held.values()].map((job) => job.item.path)).size);
  }

  async function lookup_existing(job: Job): Promise<{ maxHeight: number; path: string }[]> {
    try {
      const found = await deps.invoke<{ maxHeight: number; path: string }[]>("get_existing_video_proxies", {
        sourcePath: job.item.path,
        maxHeights: job.maxHeights,
        proxyKind: job.proxyKind,
      });
      return Array.isArray(found) ? found : [];
    } catch (error) {
      console.warn("Existing video proxy lookup failed; falling back to normal generation.", error);
      return [];
    }
  }

  async function request_proxy(job: Job, height: number): Promise<string | null> {
    if (!deps.isDesktop() || !((job.item.height ?? 0) > height)) return null;
    const alpha = job.proxyKind === "alpha" || job.proxyKind === "editorAlpha";
    try {
      return await deps.invoke<string>("create_video_proxy", { sourcePath: job.item.path, maxHeight: height, proxyKind: job.proxyKind });
    } catch (error) {
      // A cancelled job's encode answers that it was cancelled: no failure.
      if (job.generation === generation) console.warn(alpha ? "Alpha video proxy generation failed; using original media." : "Video proxy generation failed; using original media.", error);
      return null;
    }
  }

  async function delete_generated(results: JobResult[]): Promise<void> {
    for (const result of results) {
      if (!result.generated) continue;
      try {
        await deps.invoke("delete_video_proxy_file", { proxyPath: result.path });
      } catch (error) {
        console.warn("Failed to delete stale proxy file.", error);
      }
    }
  }

  async function run_job(job: Job, update: UpdateByPath): Promise<void> {
    const key = job_key(job.proxyKind, job.item.path);
    const statusField = STATUS_FIELD[job.proxyKind];
    running_job = job;
    current = { path: job.item.path, name: job.item.name, status: "processing", totalTasks: job.maxHeights.length, completedTasks: 0 };
    publish();
    try {
      const results: JobResult[] = (await lookup_existing(job)).map((found) => ({
        maxHeight: found.maxHeight,
        objectUrl: deps.assetUrl(found.path),
        path: found.path,
        ready: true,
        generated: false,
      }));
      if (results.length > 0 && current) {
        current.completedTasks = results.length;
        publish();
      }
      for (const height of job.maxHeights) {
        if (results.some((result) => result.maxHeight === height)) continue;
        if (job.generation !== generation) break;
        if (current) current.currentHeight = height;
        publish();
        const path = await request_proxy(job, height);
        if (path) {
          const objectUrl = deps.assetUrl(path);
          const ready = await deps.probePlayable(objectUrl);
          results.push({ maxHeight: height, objectUrl, path, ready, generated: true });
        }
        if (current && job.generation === generation) {
          current.completedTasks += 1;
          delete current.currentHeight;
          publish();
        }
      }
      if (job.generation !== generation) {
        await delete_generated(results);
        return;
      }
      let ok = kind_has_any_path(job.item, job.proxyKind);
      const patch: Partial<FileMediaItem> = {};
      for (const result of results) {
        const fields = proxy_fields(job.proxyKind, result.maxHeight);
        patch[fields.path] = result.ready ? result.path : undefined;
        patch[fields.url] = result.ready ? result.objectUrl : undefined;
        ok ||= result.ready;
      }
      patch[statusField] = (ok ? "ready" : "failed") satisfies ProxyStatus;
      update(job.item.path, patch);
      if (ok) failures.delete(key);
      else failures.set(key, (failures.get(key) ?? 0) + 1);
    } catch (error) {
      console.warn("Background video proxy failed.", error);
      if (job.generation === generation) {
        failures.set(key, (failures.get(key) ?? 0) + 1);
        update(job.item.path, { [statusField]: "failed" });
      }
    } finally {
      running_job = null;
      if (job.generation === generation) {
        jobKeys.delete(key);
        current = null;
        publish();
      } else if (stopping?.job === job) {
        stopping = null;
        publish();
      }
    }
  }

  async function run_proxy_queue(update: UpdateByPath): Promise<void> {
    if (running) return;
    running = true;
    try {
      for (let job = queue.shift(); job; job = queue.shift()) {
        if (job.generation !== generation) continue;
        await run_job(job, update);
      }
    } finally {
      running = false;
    }
  }

  function enqueue_proxy_jobs(items: readonly MediaItem[], heights: readonly number[], kindOf: (item: FileMediaItem) => VideoProxyKind, update: UpdateByPath, to: Publish): void {
    let added = false;
    for (const candidate of items) {
      if (candidate.type !== "video" || !deps.isDesktop()) continue;
      const item = candidate;
      const height = item.height;
      if (typeof height !== "number" || !(height > 240)) continue;
      const kind = kindOf(item);
      const missing = [...new Set(heights)].filter((h) => height > h && item[proxy_fields(kind, h).path] === undefined);
      const key = job_key(kind, item.path);
      if (missing.length === 0 || (failures.get(key) ?? 0) >= FAILURE_LIMIT) continue;
      const kept = held.get(key);
      if (kept) {
        kept.maxHeights = [...new Set([...kept.maxHeights, ...missing])];
        continue;
      }
      const waiting = queue.find((job) => job.item.path === item.path && job.proxyKind === kind);
      if (waiting) {
        waiting.maxHeights = [...new Set([...waiting.maxHeights, ...missing])];
        publish(to);
        continue;
      }
      if (jobKeys.has(key)) continue;
      queue.push({ item, maxHeights: missing, proxyKind: kind, generation });
      jobKeys.add(key);
      added = true;
    }
    if (added) {
      publish(to);
      if (!running) loop = run_proxy_queue(update);
    }
  }

  function reset_proxy_queue(): void {
    generation += 1;
    queue = [];
    current = null;
    jobKeys = new Set();
    failures = new Map();
    held = new Map();
    publish();
  }

  return {
    enqueue_playback_proxies(items: readonly MediaItem[], heights: readonly number[], update: UpdateByPath, to: Publish = publish_proxy_jobs) {
      enqueue_proxy_jobs(items, heights, (item) => (item.hasAlpha ? "alpha" : "standard"), update, to);
    },
    enqueue_editor_proxies(items: readonly MediaItem[], update: UpdateByPath, to: Publish = publish_proxy_jobs) {
      enqueue_proxy_jobs(items, [240], (item) => (item.hasAlpha ? "editorAlpha" : "editorStandard"), update, to);
    },
    /** Abandons every job; a running one finishes its command, deletes what it made and records nothing. */
    reset_proxy_queue,
    /**
     * The user's cancel: the running job's ffmpeg is stopped and what it made
     * is deleted, the queued jobs are dropped, and their sources and kinds are
     * held back, with their statuses at "none", until resumed. The running
     * job shows as stopping until its encode has answered.
     */
    cancel_proxy_jobs(update: UpdateByPath) {
      const active = running_job && running_job.generation === generation ? running_job : null;
      const abandoned = [...(active ? [active] : []), ...queue.filter((job) => job.generation === generation)];
      if (active && current) {
        stopping = { job: active, progress: { ...current, status: "stopping" } };
        const height = current.currentHeight;
        if (height !== undefined && deps.isDesktop()) {
          deps.invoke("cancel_video_proxy", { sourcePath: active.item.path, maxHeight: height, proxyKind: active.proxyKind }).catch((error: unknown) => {
            console.warn("Video proxy cancel failed; the encode runs to its end and is then deleted.", error);
          });
        }
      }
      generation += 1;
      queue = [];
      current = null;
      jobKeys = new Set();
      for (const job of abandoned) {
        const key = job_key(job.proxyKind, job.item.path);
        const kept = held.get(key);
        held.set(key, { ...job, maxHeights: [...new Set([...(kept?.maxHeights ?? []), ...job.maxHeights])] });
      }
      // Every hold is in place before an update can make the editor ask again.
      for (const job of abandoned) update(job.item.path, { [STATUS_FIELD[job.proxyKind]]: "none" });
      publish();
    },
    /** Queues the held sources again, in the order they were cancelled. */
    resume_proxy_jobs(update: UpdateByPath) {
      const resumed = [...held.values()];
      held = new Map();
      for (const job of resumed) {
        queue.push({ ...job, generation });
        jobKeys.add(job_key(job.proxyKind, job.item.path));
      }
      for (const job of resumed) update(job.item.path, { [STATUS_FIELD[job.proxyKind]]: "pending" });
      publish();
      if (resumed.length > 0 && !running) loop = run_proxy_queue(update);
    },
    /** Settles when the worker loop has nothing left to do. */
    idle: () => loop,
  };
}

export type ProxyQueue = ReturnType<typeof create_proxy_queue>;

/** The editor page's one queue. */
export const proxyQueue: ProxyQueue = create_proxy_queue({
  invoke: (command, args) => invoke(command, args),
  assetUrl: asset_url_of_path,
  isDesktop: native_runtime_available,
  probePlayable: (url) => probe_proxy_playable(url),
});
