// Panel sizes while a resize handle is dragged, and the drag itself: the
// pointer is captured by the handle and the body carries a class that sets
// the cursor everywhere until the drag ends.
import type { PointerEvent as ReactPointerEvent } from "react";

export type PanelResizeKind = "left" | "inspector" | "timeline";

export const MIN_LEFT_PANEL_WIDTH = 308;
export const MIN_INSPECTOR_WIDTH = 260;
export const MIN_TIMELINE_HEIGHT = 220;
export const MIN_PREVIEW_WIDTH = 420;
export const MIN_UPPER_ROW_HEIGHT = 220;
export const MIN_SPLIT_PANE_WIDTH = 220;
export const MIN_WORLD_PANE_WIDTH = 320;
export const DEFAULT_SPLIT_FRACTION = 0.34;

export interface ResizeInput {
  kind: PanelResizeKind;
  start: number;
  dx: number;
  dy: number;
  // the workspace grid's size
  width: number;
  height: number;
  // the other column's current width (0 for a hidden inspector)
  other: number;
}

function bounded(min: number, max: number, value: number): number {
  return Math.min(Math.max(min, max), Math.max(min, value));
}

export function resized_panel_size({ kind, start, dx, dy, width, height, other }: ResizeInput): number {
  switch (kind) {
    case "left":
      return bounded(MIN_LEFT_PANEL_WIDTH, width - other - MIN_PREVIEW_WIDTH, start + dx);
    case "inspector":
      return bounded(MIN_INSPECTOR_WIDTH, width - other - MIN_PREVIEW_WIDTH, start - dx);
    case "timeline":
      return bounded(MIN_TIMELINE_HEIGHT, height - MIN_UPPER_ROW_HEIGHT, start - dy);
  }
}

export function resized_split_width(start: number, dx: number, stageWidth: number): number {
  return bounded(MIN_SPLIT_PANE_WIDTH, stageWidth - MIN_WORLD_PANE_WIDTH, start + dx);
}

export interface PointerDrag {
  // called with the pointer's movement since the press
  move(dx: number, dy: number): void;
  bodyClasses: string[];
}

// Takes the press (no default, no propagation), captures the pointer and
// follows it until release, cancel or a lost capture.
export function start_pointer_drag(event: PointerEvent | ReactPointerEvent, drag: PointerDrag): void {
  event.preventDefault();
  event.stopPropagation();
  const handle = event.currentTarget as HTMLElement;
  const { pointerId, clientX, clientY } = event;
  try {
    handle.setPointerCapture(pointerId);
  } catch {
    // a pointer that is already gone cannot be captured; the window still hears it
  }
  document.body.classList.add(...drag.bodyClasses);
  const onMove = (move: PointerEvent) => {
    if (move.pointerId === pointerId) drag.move(move.clientX - clientX, move.clientY - clientY);
  };
  const onEnd = (end: PointerEvent) => {
    if (end.pointerId !== pointerId) return;
    window.removeEventListener("pointermove", onMove);
    window.removeEventListener("pointerup", onEnd);
    window.removeEventListener("pointercancel", onEnd);
    handle.removeEventListener("lostpointercapture", onEnd);
    try {
      if (handle.hasPointerCapture(pointerId)) handle.releasePointerCapture(pointerId);
    } catch {
      // already released
    }
    document.body.classList.remove(...drag.bodyClasses);
  };
  window.addEventListener("pointermove", onMove);
  window.addEventListener("pointerup", onEnd);
  window.addEventListener("pointercancel", onEnd);
  handle.addEventListener("lostpointercapture", onEnd);
}
