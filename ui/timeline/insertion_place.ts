// Where between the rows a drop or a layer drag lands, with the height of
// the line the panel draws there.
import { insertion_index_for_rows, timeline_add_row_span, timeline_row_spans } from "../media/drop_targets";

export type RowKind = "video" | "audio";

export interface InsertionPlace {
  index: number;
  /** Client height of the row edge (or the add row's top) at the index. */
  edge: number;
}

/** Only video rows have the add row, which means the end. */
export function insertion_place(container: ParentNode, y: number, boundaryOnly: boolean, kind: RowKind = "video"): InsertionPlace | null {
  const rows = timeline_row_spans(container, kind);
  const addRow = kind === "video" ? timeline_add_row_span(container) : null;
  const index = insertion_index_for_rows(rows, y, boundaryOnly, addRow);
  if (index === null) return null;
  const edge = rows[index]?.top ?? rows[rows.length - 1]?.bottom ?? addRow?.top ?? y;
  return { index, edge };
}
