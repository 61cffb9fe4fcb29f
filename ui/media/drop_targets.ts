// Where a drop lands: the elements under a client point, the preview's world
// point, the timeline's time and layer insertion index. The panels mark their
// elements for this: ".preview-canvas" with data-view-x, data-view-y and
// data-view-scale; ".timeline" (data-pixels-per-second, else the initial
// zoom) with its scroller ".timeline-scroll", its rows ".timeline-layer-row"
// with data-layer-kind, lanes ".clip-lane" with data-layer-id and the add row
// ".timeline-add-row"; ".media-panel"; ".surface-tree-item" with
// data-surface-id.
import type { Point, Rect } from "../project/geometry";
import { centered_surface_rect, media_aspect_ratio } from "../project/factories";
import type { MediaItem, Sequence } from "../project/model";

/** The timeline's label column, left of its lanes; the timeline lays itself out by it. */
export const LABEL_COLUMN_PX = 140;
/** The timeline's zoom until one is marked. */
export const INITIAL_PIXELS_PER_SECOND = 12;

export interface MediaDropHit {
  elementsAtPoint: Element[];
  target: Element | null;
  previewCanvas: HTMLElement | null;
  lane: HTMLElement | null;
  timeline: HTMLElement | null;
  mediaPanel: HTMLElement | null;
  surfaceRow: HTMLElement | null;
}

function nearest(elements: readonly Element[], selector: string): HTMLElement | null {
  for (const element of elements) {
    const found = element.closest(selector);
    if (found instanceof HTMLElement) return found;
  }
  return null;
}

function contains_point(element: Element, x: number, y: number): boolean {
  const box = element.getBoundingClientRect();
  return x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
}

export function media_drop_hit_test(x: number, y: number, doc: Document = document): MediaDropHit {
  const elementsAtPoint = typeof doc.elementsFromPoint === "function" ? doc.elementsFromPoint(x, y) : [];
  let previewCanvas = nearest(elementsAtPoint, ".preview-canvas");
  if (!previewCanvas) {
    previewCanvas = [...doc.querySelectorAll<HTMLElement>(".preview-canvas")].find((canvas) => contains_point(canvas, x, y)) ?? null;
  }
  return {
    elementsAtPoint,
    target: elementsAtPoint[0] ?? null,
    previewCanvas,
    lane: nearest(elementsAtPoint, ".clip-lane"),
    timeline: nearest(elementsAtPoint, ".timeline"),
    mediaPanel: nearest(elementsAtPoint, ".media-panel"),
    surfaceRow: nearest(elementsAtPoint, ".surface-tree-item"),
  };
}

/** The world point under a client point, or null when the canvas's view is unusable. */
export function preview_world_point(canvas: HTMLElement, x: number, y: number): Point | null {
  const viewX = Number(canvas.dataset.viewX);
  const viewY = Number(canvas.dataset.viewY);
  const viewScale = Number(canvas.dataset.viewScale);
  if (!Number.isFinite(viewX) || !Number.isFinite(viewY) || !Number.isFinite(viewScale) || viewScale <= 0) return null;
  const box = canvas.getBoundingClientRect();
  return { x: (x - box.left - viewX) / viewScale, y: (y - box.top - viewY) / viewScale };
}

/** The default surface rectangle for the item's aspect, centred on the point. */
export function surface_drop_rect(item: Pick<MediaItem, "width" | "height"> | undefined, point: Point): Rect {
  const rect = centered_surface_rect(media_aspect_ratio(item));
  return { ...rect, x: point.x - rect.width / 2, y: point.y - rect.height / 2 };
}

export function pixels_per_second(timeline: HTMLElement | null): number {
  const value = Number(timeline?.dataset.pixelsPerSecond);
  return Number.isFinite(value) && value > 0 ? value : INITIAL_PIXELS_PER_SECOND;
}

export function timeline_time_at(timeline: HTMLElement, x: number): number {
  const scroller = timeline.querySelector<HTMLElement>(".timeline-scroll") ?? timeline;
  const box = scroller.getBoundingClientRect();
  return Math.max(0, (x - box.left - LABEL_COLUMN_PX + scroller.scrollLeft) / pixels_per_second(timeline));
}

export function lane_time_at(lane: HTMLElement, timeline: HTMLElement | null, x: number): number {
  return Math.max(0, (x - lane.getBoundingClientRect().left) / pixels_per_second(timeline));
}

export interface RowSpan {
  top: number;
  bottom: number;
}

export function drop_zone_px(rowHeight: number): number {
  return Math.max(10, Math.min(16, 0.24 * rowHeight));
}

/**
 * The video layer index for a drop at height y. A boundary is a row's top
 * edge (that row's index) or the last row's bottom edge (the count), taken
 * when y lies within its drop zone; the add row always means the count.
 * Without `boundaryOnly`, any other point gives the first row whose middle
 * lies below y.
 */
export function insertion_index_for_rows(rows: readonly RowSpan[], y: number, boundaryOnly: boolean, addRow?: RowSpan | null): number | null {
  if (addRow && y >= addRow.top && y <= addRow.bottom) return rows.length;
  let best: { index: number; distance: number; zone: number } | null = null;
  rows.forEach((row, index) => {
    const zone = drop_zone_px(row.bottom - row.top);
    const edges = [{ index, edge: row.top }];
    if (index === rows.length - 1) edges.push({ index: rows.length, edge: row.bottom });
    for (const { index: at, edge } of edges) {
      const distance = Math.abs(y - edge);
      if (!best || distance < best.distance) best = { index: at, distance, zone };
    }
  });
  const found = best as { index: number; distance: number; zone: number } | null;
  if (found && found.distance <= found.zone) return found.index;
  if (boundaryOnly) return null;
  const below = rows.findIndex((row) => (row.top + row.bottom) / 2 > y);
  return below < 0 ? rows.length : below;
}

/** The timeline's rows of one kind in screen order. */
export function timeline_row_spans(timeline: ParentNode, kind: "video" | "audio" = "video"): RowSpan[] {
  return [...timeline.querySelectorAll<HTMLElement>(`.timeline-layer-row[data-layer-kind="${kind}"]`)]
    .map((row) => row.getBoundingClientRect())
    .map((box) => ({ top: box.top, bottom: box.bottom }));
}

export function timeline_add_row_span(timeline: ParentNode): RowSpan | null {
  const addRow = timeline.querySelector(".timeline-add-row")?.getBoundingClientRect();
  return addRow ? { top: addRow.top, bottom: addRow.bottom } : null;
}

export function timeline_insertion_index(timeline: HTMLElement, sequence: Pick<Sequence, "videoLayers">, y: number, boundaryOnly: boolean): number | null {
  const index = insertion_index_for_rows(timeline_row_spans(timeline), y, boundaryOnly, timeline_add_row_span(timeline));
  return index === null ? null : Math.min(index, sequence.videoLayers.length);
}
