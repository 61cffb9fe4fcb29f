// Surface thumbnails: what each surface shows, mapped into its shape, as a
// small JPEG. A project change schedules two scans (10 s and 30 s later,
// never during a timeline drag); each scan queues the surfaces whose
// signature changed, and one job renders at a time.
import { evaluate_active_visual_clips } from "../project/active_clips";
import type { MediaItem, Project, Sequence, Surface } from "../project/model";
import { empty_thumbnail_frame, sequence_thumbnail_time, SEQUENCE_THUMBNAIL_HEIGHT, SEQUENCE_THUMBNAIL_WIDTH, within_render_limit } from "../media/sequence_thumbnails";
import { map_quad, quad_bounds, type Quad } from "../project/geometry";

export const THUMB_WIDTH = SEQUENCE_THUMBNAIL_WIDTH;
export const THUMB_HEIGHT = SEQUENCE_THUMBNAIL_HEIGHT;
export const THUMB_INSET = 7;
export const SCAN_DELAYS_MS = [10000, 30000] as const;
const JPEG_QUALITY = 0.72;

export type SurfaceThumbnailStatus = "pending" | "ready" | "failed";

export interface SurfaceThumbnailState {
  dataUrl?: string;
  sourceSequenceId?: string;
  status: SurfaceThumbnailStatus;
  updatedAt?: number;
}

export type SurfaceThumbnailStates = Readonly<Record<string, SurfaceThumbnailState>>;

export interface SurfaceThumbnailJob {
  signature: string;
  surface: Surface;
  /** The sequence the surface shows; none when it has nothing to show. */
  sequence: Sequence | null;
  /** The project the job was made from. */
  project: Project;
}

/** The sequence a surface shows: its own source, else the active sequence. */
export function surface_thumbnail_sequence(project: Project, surface: Surface): Sequence | null {
  const id = surface.sourceSequenceId ?? project.activeSequenceId;
  return project.sequences.find((sequence) => sequence.id === id) ?? null;
}

// The media items a sequence uses, nested sequences followed once each.
function used_media(project: Project, sequence: Sequence): MediaItem[] {
  const ids = new Set<string>();
  const visited = new Set<string>();
  const visit = (current: Sequence) => {
    if (visited.has(current.id)) return;
    visited.add(current.id);
    const clips = [...current.videoLayers.flatMap((layer) => [...layer.clips, ...layer.audioClips]), ...current.audioLayers.flatMap((layer) => layer.clips)];
    for (const clip of clips) {
      if ("mediaItemId" in clip) ids.add(clip.mediaItemId);
      if (clip.type === "sequence") {
        const nested = project.sequences.find((candidate) => candidate.id === clip.sequenceId);
        if (nested) visit(nested);
      }
    }
  };
  visit(sequence);
  return project.mediaItems.filter((item) => ids.has(item.id));
}

export function surface_thumbnail_signature(project: Project, surface: Surface): string {
  const sequence = surface_thumbnail_sequence(project, surface);
  if (!sequence) return `${surface.id}:missing-source`;
  const media = used_media(project, sequence).map((item) =>
    item.type === "sequence"
      ? { duration: item.duration, id: item.id, type: item.type }
      : {
          duration: item.duration,
          id: item.id,
          missing: item.missing,
          objectUrl: item.objectUrl,
          path: item.path,
          proxy240ObjectUrl: item.proxy240ObjectUrl,
          proxy360ObjectUrl: item.proxy360ObjectUrl,
          proxy720ObjectUrl: item.proxy720ObjectUrl,
          proxyStatus: item.proxyStatus,
          type: item.type,
          width: item.width,
          height: item.height,
        },
  );
  return JSON.stringify({
    media,
    sequence,
    outputTransform: surface.outputTransform,
    sourceSequenceId: surface.sourceSequenceId ?? project.activeSequenceId,
    sourceUv: surface.sourceUv,
    surfaceId: surface.id,
  });
}

/** The surface's shape fitted into the thumbnail, inset on every side. */
export function fit_thumbnail_quad(quad: Quad): Quad {
  const box = quad_bounds(quad);
  const w = Math.max(box.width, 1);
  const h = Math.max(box.height, 1);
  const scale = Math.min((THUMB_WIDTH - 2 * THUMB_INSET) / w, (THUMB_HEIGHT - 2 * THUMB_INSET) / h);
  const fitW = Math.max(0.001, box.width * scale);
  const fitH = Math.max(0.001, box.height * scale);
  const x = (THUMB_WIDTH - fitW) / 2;
  const y = (THUMB_HEIGHT - fitH) / 2;
  const clamp = (value: number, min: number, max: number) => Math.min(max, Math.max(min, value));
  return map_quad(quad, (p) => ({
    x: clamp(x + ((p.x - box.x) / w) * fitW, THUMB_INSET, THUMB_WIDTH - THUMB_INSET),
    y: clamp(y + ((p.y - box.y) / h) * fitH, THUMB_INSET, THUMB_HEIGHT - THUMB_INSET),
  }));
}

/** Whether the job's sequence shows anything at its thumbnail time. */
export function job_shows_something(job: SurfaceThumbnailJob): boolean {
  if (!job.sequence) return false;
  const { project } = job;
  return evaluate_active_visual_clips(job.sequence, sequence_thumbnail_time(job.sequence), project.mediaItems, project.sequences).length > 0;
}

export interface SurfaceThumbnailOptions {
  /** Draws a job that shows something; resolves with the drawn canvas. */
  render(job: SurfaceThumbnailJob): Promise<HTMLCanvasElement>;
  onChange(states: SurfaceThumbnailStates): void;
  /** A job is done, whatever its outcome: its renderer may go. */
  settled?(job: SurfaceThumbnailJob): void;
  now?(): number;
  dragging?(): boolean;
  encode?(canvas: HTMLCanvasElement): string;
}

const timeline_dragging = () => typeof document !== "undefined" && document.body.classList.contains("timeline-dragging");

export function create_surface_thumbnails(options: SurfaceThumbnailOptions) {
  const now = options.now ?? (() => Date.now());
  const dragging = options.dragging ?? timeline_dragging;
  const encode = options.encode ?? ((canvas: HTMLCanvasElement) => canvas.toDataURL("image/jpeg", JPEG_QUALITY));
  let states: Record<string, SurfaceThumbnailState> = {};
  const rendered = new Map<string, string>();
  let queue: SurfaceThumbnailJob[] = [];
  let running: SurfaceThumbnailJob | null = null;
  let project: Project | null = null;
  let timers: ReturnType<typeof setTimeout>[] = [];
  let disposed = false;

  const publish = () => options.onChange({ ...states });

  function scan(): void {
    if (!project || dragging()) return;
    const current = project;
    const ids = new Set(current.surfaces.map((surface) => surface.id));
    queue = queue.filter((job) => ids.has(job.surface.id));
    for (const id of Object.keys(states)) if (!ids.has(id)) delete states[id];
    for (const surface of current.surfaces) {
      const signature = surface_thumbnail_signature(current, surface);
      if (rendered.get(surface.id) === signature || (running?.surface.id === surface.id && running.signature === signature)) continue;
      const sequence = surface_thumbnail_sequence(current, surface);
      queue = [...queue.filter((job) => job.surface.id !== surface.id), { signature, surface, sequence, project: current }];
      const previous = states[surface.id];
      const next: SurfaceThumbnailState = { ...previous, status: previous?.dataUrl ? "ready" : "pending" };
      if (sequence) next.sourceSequenceId = sequence.id;
      states[surface.id] = next;
    }
    publish();
    pump();
  }

  async function draw(job: SurfaceThumbnailJob): Promise<HTMLCanvasElement> {
    if (!job_shows_something(job)) {
      await new Promise((resolve) => setTimeout(resolve, 0));
      return empty_thumbnail_frame();
    }
    return within_render_limit(options.render(job));
  }

  function pump(): void {
    if (running || disposed) return;
    const job = queue.shift();
    if (!job) return;
    running = job;
    void draw(job)
      .then((canvas) => ({ dataUrl: encode(canvas) }))
      .catch((error: unknown) => {
        console.warn("Failed to capture surface thumbnail:", error);
        return null;
      })
      .then((result) => {
        running = null;
        options.settled?.(job);
        if (disposed) return;
        const id = job.surface.id;
        if (project?.surfaces.some((surface) => surface.id === id)) {
          const state: SurfaceThumbnailState = result
            ? { dataUrl: result.dataUrl, status: "ready", updatedAt: now() }
            : { ...states[id], status: "failed", updatedAt: now() };
          if (job.sequence) state.sourceSequenceId = job.sequence.id;
          states[id] = state;
          publish();
        }
        rendered.set(id, job.signature);
        pump();
      });
  }

  return {
    /** A project change: the pending scans are dropped and two new ones set. */
    update(next: Project): void {
      project = next;
      for (const timer of timers) clearTimeout(timer);
      timers = SCAN_DELAYS_MS.map((delay) => setTimeout(scan, delay));
    },
    /** The job being rendered, if any. */
    running: () => running,
    dispose(): void {
      disposed = true;
      for (const timer of timers) clearTimeout(timer);
    },
  };
}
