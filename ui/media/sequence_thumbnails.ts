// Sequence card thumbnails: each sequence rendered at the middle of its range
// whenever what it shows changes, one at a time in idle time, never during a
// timeline drag. The picture itself comes from the sequence preview renderer
// (SequenceThumbnails.tsx mounts it).
import type { MediaItem, Project, Sequence } from "../project/model";
import { create_idle_worker } from "./idle";
import type { SequenceThumbnail } from "./MediaItemCard";

export const SEQUENCE_THUMBNAIL_WIDTH = 192;
export const SEQUENCE_THUMBNAIL_HEIGHT = 108;
const EMPTY_FILL = "#111722";

/** Draws the sequence at a time into a 192x108 target; null when nothing is visible. */
export type SequenceFrameRenderer = (project: Project, sequence: Sequence, time: number) => Promise<HTMLCanvasElement | null>;

export function sequence_thumbnail_signature(project: Project, sequence: Sequence): string {
  const media = project.mediaItems.map((item) =>
    item.type === "sequence"
      ? { id: item.id }
      : { id: item.id, missing: item.missing, objectUrl: item.objectUrl, proxy240ObjectUrl: item.proxy240ObjectUrl, proxyStatus: item.proxyStatus },
  );
  return JSON.stringify({ sequence, media });
}

export function sequence_thumbnail_time(sequence: Sequence): number {
  const start = Math.max(0, sequence.inPoint ?? 0);
  const end = Math.max(start, sequence.outPoint ?? sequence.duration);
  return start + (end - start) / 2;
}

/** The dark 192x108 picture of a thumbnail with nothing to show. */
export function empty_thumbnail_frame(): HTMLCanvasElement {
  const canvas = document.createElement("canvas");
  canvas.width = SEQUENCE_THUMBNAIL_WIDTH;
  canvas.height = SEQUENCE_THUMBNAIL_HEIGHT;
  const context = canvas.getContext("2d");
  if (context) {
    context.fillStyle = EMPTY_FILL;
    context.fillRect(0, 0, canvas.width, canvas.height);
  }
  return canvas;
}

// A render that never delivers a frame (a video that never loads) gives up
// after this, so the jobs behind it still run.
export const THUMBNAIL_RENDER_LIMIT_MS = 15000;

/** The render's result, or a rejection once the limit has passed. */
export async function within_render_limit<T>(render: Promise<T>): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error(`no frame within ${THUMBNAIL_RENDER_LIMIT_MS} ms`)), THUMBNAIL_RENDER_LIMIT_MS);
  });
  try {
    return await Promise.race([render, limit]);
  } finally {
    clearTimeout(timer);
  }
}

const dragging = () => typeof document !== "undefined" && document.body.classList.contains("timeline-dragging");

// Calls `then` once, when the body has lost "timeline-dragging". A drag's
// commit lands while the class is still set, so the check must come after.
function after_drag(then: () => void): () => void {
  const observer = new MutationObserver(() => {
    if (dragging()) return;
    observer.disconnect();
    then();
  });
  observer.observe(document.body, { attributes: true, attributeFilter: ["class"] });
  return () => observer.disconnect();
}

/** `settled` is told when a job is done, whatever its outcome: its renderer may go. */
export function create_sequence_thumbnails(
  render: SequenceFrameRenderer,
  onChange: (records: Record<string, SequenceThumbnail>) => void,
  settled?: () => void,
) {
  let records: Record<string, SequenceThumbnail> = {};
  const signatures = new Map<string, string>();
  // What each sequence's signature was last checked against: an edit that
  // leaves a sequence and the media list as they were costs no signature.
  const checked = new Map<string, { sequence: Sequence; mediaItems: readonly MediaItem[] }>();
  let queue: string[] = [];
  let project: Project | null = null;
  let disposed = false;
  // The project that arrived during a drag, checked once the drag is over.
  let deferred: Project | null = null;
  let stopWaiting: (() => void) | null = null;

  const publish = () => onChange({ ...records });

  const wait_for_drag_end = () => {
    stopWaiting ??= after_drag(() => {
      stopWaiting = null;
      const next = deferred ?? project;
      deferred = null;
      if (next && !disposed) update(next);
    });
  };

  const worker = create_idle_worker(750, () => {
    if (disposed || !project) return null;
    if (dragging()) {
      wait_for_drag_end();
      return null;
    }
    const current = project;
    queue = queue.filter((id) => current.sequences.some((s) => s.id === id));
    const id = queue.shift();
    const sequence = current.sequences.find((s) => s.id === id);
    if (!id || !sequence) return null;
    return async () => {
      const signature = sequence_thumbnail_signature(current, sequence);
      try {
        const canvas = (await within_render_limit(render(current, sequence, sequence_thumbnail_time(sequence)))) ?? empty_thumbnail_frame();
        records = { ...records, [id]: { status: "ready", dataUrl: canvas.toDataURL("image/jpeg", 0.76) } };
      } catch (error) {
        console.warn("Failed to capture sequence thumbnail:", error);
        records = { ...records, [id]: { status: "failed" } };
      }
      // A disposed set's renderer belongs to whoever came after it.
      if (disposed) return;
      settled?.();
      signatures.set(id, signature);
      publish();
    };
  });

  /** Queues the sequences whose signature changed; drops what deleted sequences had. */
  function update(next: Project): void {
    if (dragging()) {
      deferred = next;
      wait_for_drag_end();
      return;
    }
    project = next;
    const ids = new Set(next.sequences.map((s) => s.id));
    let changed = false;
    for (const id of Object.keys(records)) {
      if (ids.has(id)) continue;
      delete records[id];
      signatures.delete(id);
      checked.delete(id);
      changed = true;
    }
    queue = queue.filter((id) => ids.has(id));
    for (const sequence of next.sequences) {
      const last = checked.get(sequence.id);
      if (last?.sequence === sequence && last.mediaItems === next.mediaItems) continue;
      checked.set(sequence.id, { sequence, mediaItems: next.mediaItems });
      if (signatures.get(sequence.id) === sequence_thumbnail_signature(next, sequence)) continue;
      if (!queue.includes(sequence.id)) queue.push(sequence.id);
      if (records[sequence.id]?.status !== "ready") records[sequence.id] = { status: "pending" };
      changed = true;
    }
    if (changed) publish();
    worker.schedule();
  }

  return {
    update,
    /** Stops the jobs: nothing more is rendered, published or settled. */
    dispose(): void {
      disposed = true;
      stopWaiting?.();
      stopWaiting = null;
    },
  };
}
