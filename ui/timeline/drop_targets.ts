// Where between the layer rows a drop or a layer drag lands.
import type { Sequence } from "../project/model";

export interface RowBox {
  top: number;
  bottom: number;
}

export interface InsertionTarget {
  /** Index among the rows of the kind. */
  index: number;
  /** Within a drop zone at a row edge (or on the add row). */
  boundary: boolean;
  /** Height of the line that marks the place. */
  edge: number;
}

export function drop_zone_px(rowHeight: number): number {
  return Math.max(10, Math.min(16, 0.24 * rowHeight));
}

/**
 * The add row (video rows only) targets the end; then the nearest row edge,
 * the upper one on a tie, counts when it lies within its row's drop zone.
 * Outside every zone, unless only boundaries are wanted, the index is that
 * of the first row whose middle lies below y.
 */
export function insertion_target(rows: readonly RowBox[], y: number, boundaryOnly: boolean, addRow?: RowBox | null): InsertionTarget | null {
  if (addRow && y >= addRow.top && y <= addRow.bottom) return { index: rows.length, boundary: true, edge: addRow.top };
  let nearest: { index: number; distance: number; zone: number; edge: number } | null = null;
  const consider = (index: number, edge: number, row: RowBox) => {
    const distance = Math.abs(y - edge);
    if (!nearest || distance < nearest.distance) nearest = { index, distance, zone: drop_zone_px(row.bottom - row.top), edge };
  };
  rows.forEach((row, index) => consider(index, row.top, row));
  const last = rows[rows.length - 1];
  if (last) consider(rows.length, last.bottom, last);
  const found = nearest as { index: number; distance: number; zone: number; edge: number } | null;
  if (found && found.distance <= found.zone) return { index: found.index, boundary: true, edge: found.edge };
  if (boundaryOnly) return null;
  const below = rows.findIndex((row) => (row.top + row.bottom) / 2 > y);
  if (below >= 0) return { index: below, boundary: false, edge: rows[below]!.top };
  return { index: rows.length, boundary: false, edge: last ? last.bottom : addRow?.top ?? y };
}

export type RowKind = "video" | "audio";

export function row_boxes(container: ParentNode, kind: RowKind): RowBox[] {
  return [...container.querySelectorAll<HTMLElement>(`.timeline-layer-row[data-layer-kind="${kind}"]`)].map((row) => {
    const box = row.getBoundingClientRect();
    return { top: box.top, bottom: box.bottom };
  });
}

export function add_row_box(container: ParentNode): RowBox | null {
  const box = container.querySelector<HTMLElement>(".timeline-add-row")?.getBoundingClientRect();
  return box ? { top: box.top, bottom: box.bottom } : null;
}

/** Target among the video rows shown in a timeline element, at client height y. */
export function timeline_insertion_target(container: ParentNode, y: number, boundaryOnly: boolean, kind: RowKind = "video"): InsertionTarget | null {
  return insertion_target(row_boxes(container, kind), y, boundaryOnly, kind === "video" ? add_row_box(container) : null);
}

/** The video layer index for a drop at client height y (also used by drops outside the panel). */
export function timeline_insertion_index(container: ParentNode, sequence: Pick<Sequence, "videoLayers">, y: number, boundaryOnly: boolean): number | null {
  const target = timeline_insertion_target(container, y, boundaryOnly);
  return target === null ? null : Math.min(target.index, sequence.videoLayers.length);
}
